/*
 * Holds a single text entry, cleared before each replacement, and marks it valid without
 * rebuilding anything.
 */
#include "Tarquil/views/TextStatusBar.h"

VCLASS_DEFINE(TextStatusBar, StatusContents)

TextStatusBar::TextStatusBar(const VString& text) {
  SetText(text);
  valid = 1;
}

void TextStatusBar::SetText(const VString& text) {
  ClearContents();
  AddEntry(text.gets(), kTextX);
}

void TextStatusBar::BuildContents() { valid = 1; }

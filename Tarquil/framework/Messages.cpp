/*
 * Formats message text and hands it to the current user interface as a warning or error box.
 * Warnings take two routes: string ids through WarnUserV, with the shared caption and owner, and
 * format strings through ShowWarning, with neither. When ShowMessage reports failure, both turn to
 * ReportLowMemory, whose own result is not checked. The low-memory texts live in shared state;
 * call PreloadLowMemoryMessages early, otherwise they are loaded on the spot and the caption is
 * empty.
 */
#include "Tarquil/framework/Messages.h"

#include "Tarquil/framework/Exceptions.h"
#include "Tarquil/framework/Format.h"
#include "platform/ui/UserInterface.h"

QWidget* messageOwner = nullptr;

namespace {

std::string messageCaption;

struct LowMemoryTexts {
  bool loaded = false;
  std::string caption;
  std::string corrupted;
  std::string plain;
};
LowMemoryTexts lowMemory;

void ShowLowMemory(bool corrupted) {
  // Without a preload the texts are loaded now; no fallback follows this box.
  const std::string text = lowMemory.loaded
                               ? (corrupted ? lowMemory.corrupted : lowMemory.plain)
                               : LoadText(corrupted ? kStringLowMemoryCorrupted : kStringLowMemory);
  CurrentUserInterface().ShowMessage(UiIcon::error, lowMemory.caption, text, nullptr);
}

}  // namespace

void SetMessageCaption(std::string_view title) {
  size_t n = title.size();
  if (n > kMessageCaptionLength) {
    // For 63 ASCII bytes and a three-byte character, title[64] is a continuation byte, so n drops
    // to 63, where that character starts.
    n = kMessageCaptionLength;
    // Do not split a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) --n;
  }
  messageCaption.assign(title.substr(0, n));
}

const std::string& GetMessageCaption() { return messageCaption; }

void WarnUserV(int id, va_list args) {
  std::string text = FormatTextIdV(id, args);
  if (!CurrentUserInterface().ShowMessage(UiIcon::warning, messageCaption, text, messageOwner)) {
    ReportLowMemory();
  }
}

void WarnUser(int id, ...) {
  va_list args;
  va_start(args, id);
  WarnUserV(id, args);
  va_end(args);
}

void ShowWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  if (!CurrentUserInterface().ShowMessage(UiIcon::warning, LoadText(kStringWarning), text,
                                          nullptr)) {
    ReportLowMemory();
  }
}

void PreloadLowMemoryMessages(std::string caption) {
  lowMemory.caption = std::move(caption);
  lowMemory.corrupted = LoadText(kStringLowMemoryCorrupted);
  lowMemory.plain = LoadText(kStringLowMemory);
  // Set last, so the flag is true only when both texts are in place.
  lowMemory.loaded = true;
}

// Assigning a fresh value also clears loaded, so a later box loads its text again.
void FreeLowMemoryMessages() { lowMemory = LowMemoryTexts(); }

void ReportLowMemory() { ShowLowMemory(false); }

void ReportLowMemoryCorrupted() { ShowLowMemory(true); }

void ReportVersionException(const VersionException& e) {
  WarnUser(kStringVersionMismatch, static_cast<double>(e.GetFoundVersion()), e.GetClassName(),
           static_cast<double>(e.GetCurrentVersion()));
}

int MathErrorStringId(int kind) {
  switch (kind) {
    case MathException::kKindInvalidNumber:
      return 467;
    case MathException::kKindOverflow:
      return 466;
    case MathException::kKindUnderflow:
      return 465;
    case MathException::kKindDivideByZero:
      return 464;
    default:
      return 463;
  }
}

void ShowMathError(int kind) {
  // The string must outlive the WarnUser call, which receives a bare pointer to its characters.
  std::string name = LoadText(MathErrorStringId(kind));
  WarnUser(kStringMathError, name.c_str());
}

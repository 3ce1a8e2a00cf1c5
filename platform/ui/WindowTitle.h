#pragma once

#include <QString>

// The width a top-level window needs for the window manager to show its title whole:
// the title's text in the title-bar font, and room at both ends for the decoration's
// icon and buttons (the title may be centred between them).
int WidthForTitle(const QString& title);

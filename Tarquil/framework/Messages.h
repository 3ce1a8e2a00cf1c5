#pragma once

// Message boxes by string id or by format, the boxes that must work when memory has
// run out, and the fatal ends of the program. Every box goes through the installed
// UserInterface (platform/ui).

#include <cstdarg>
#include <string>
#include <string_view>

class QWidget;
class VersionException;

// String ids of the messages shown here.
constexpr int kStringWarning = 364;
constexpr int kStringLowMemoryCorrupted = 442;
constexpr int kStringLowMemory = 443;
constexpr int kStringVersionMismatch = 444;
constexpr int kStringMathError = 528;

// Caption of WarnUser boxes: the main view's title, at most 64 bytes (cut at a
// character boundary). Empty until the main view sets it.
constexpr size_t kMessageCaptionLength = 64;
void SetMessageCaption(std::string_view title);
const std::string& GetMessageCaption();

// Owner window of WarnUser boxes; null until the main view is shown.
extern QWidget* messageOwner;

// Shows the string-table text of id, filled with the arguments, captioned with the
// message caption and owned by messageOwner. Falls back to ReportLowMemory when the
// box cannot be shown.
void WarnUser(int id, ...);
void WarnUserV(int id, va_list args);

// Shows a text formatted here, captioned with string 364 ("Warning"), without owner.
void ShowWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps caption (pass it with std::move to hand it over) as the low-memory caption and loads strings 442 and
// 443, so that the low-memory boxes need not load anything later.
void PreloadLowMemoryMessages(std::string caption);
void FreeLowMemoryMessages();
// Error boxes without owner: 443 "Low memory...", 442 "...may be corrupted". Used by
// every handler that catches std::bad_alloc.
void ReportLowMemory();
void ReportLowMemoryCorrupted();

// Message 444 with the exception's found version, class name and current version.
void ReportVersionException(const VersionException& e);

// Message 528 with the name of a MathException kind (1 to 4; others "unknown").
void ShowMathError(int kind);
// The string id of a kind's name: 467, 466, 465, 464 for kinds 1 to 4, else 463.
int MathErrorStringId(int kind);

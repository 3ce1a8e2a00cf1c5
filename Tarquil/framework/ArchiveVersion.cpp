/*
 * Reads a class's version number from an archive and passes on only one within the caller's range.
 */
#include "Tarquil/framework/ArchiveVersion.h"

#include "Tarquil/framework/Exceptions.h"
#include "platform/classlib/VArchiver.h"

double ReadArchiveVersion(VArchiver& archiver, const VClassRecord* classRecord, double lowest,
                          double highest) {
  double version = 0.0;
  if (!archiver.getDouble(version)) return lowest;
  // NaN fails both comparisons and so reaches the throw.
  if (lowest <= version && version <= highest) return version;
  throw VersionException(static_cast<float>(version), classRecord ? classRecord->name() : nullptr,
                         static_cast<float>(highest));
}

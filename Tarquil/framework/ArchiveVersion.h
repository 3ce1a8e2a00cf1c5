#pragma once

// The version check every class makes when it reads itself from an archive.

class VArchiver;
class VClassRecord;

// Reads the version (a double) and gives it when lowest <= version <= highest.
// Otherwise throws VersionException (the version, the record's name or "unnamed"
// without a record, highest); a version that is not a number is refused too. When
// the archive cannot give a double (damaged file) it gives lowest: the archiver has
// already marked the read as failed.
double ReadArchiveVersion(VArchiver& archiver, const VClassRecord* classRecord, double lowest,
                          double highest);

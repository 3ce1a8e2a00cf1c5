#pragma once

// Helpers of the consistency check and repair.

#include <cstdint>

class VCollection;
class VOrdCollect;

// The number of elements an iteration of collection finds; 0 for null.
int CountItems(const VCollection* collection);

// Copies the elements, in iteration order, into a new ordered collection and assigns
// the copy back, so that the stored count matches the contents. Nothing for null.
void RebuildCollection(VOrdCollect* collection);

// 1 when stored equals expected. Otherwise adds a new VString to messages (owned by
// the list's owner): string 1018 "r A %s object will be deleted..." when repairing,
// else 1017 "e A %s object has incorrect class code...", filled with className; 0.
int VerifyClassCode(const char* className, std::uint32_t stored, std::uint32_t expected,
                    int repair, VOrdCollect* messages);

/*
 * Supplies the class definition and destructor; stack operations are inline in the header.
 */
#include "platform/classlib/VStack.h"

VCLASS_DEFINE(VStack, VOrdCollect)

VStack::~VStack() = default;

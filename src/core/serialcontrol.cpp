/*
 * Gives the abstract serial control its defaulted destructor out of line.
 */
#include "core/serialcontrol.h"

SerialControl::~SerialControl() = default;

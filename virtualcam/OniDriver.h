#pragma once

// The OpenNI2 driver interface. ONI_EXPORT_DRIVER creates and destroys the driver object with
// these two macros, which the library's own build takes from its private headers.
#define XN_NEW(type, arg) new type(arg)
#define XN_DELETE(p) delete (p)

#include <Driver/OniDriverAPI.h>

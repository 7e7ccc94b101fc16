/*
 * Forwards to the interactor's registration when the build defines DCV_X_INTERACTOR_NEEDED;
 * otherwise the body is empty.
 */
#include "WindowWorkaround.h"

#ifdef DCV_X_INTERACTOR_NEEDED
#include "ReusableXInteractor.h"
#endif

void installWindowWorkaround()
{
#ifdef DCV_X_INTERACTOR_NEEDED
    registerReusableXInteractor();
#endif
}

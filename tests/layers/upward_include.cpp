// Built only by the layer test: a render-layer source that reaches up into the window.
#include "app/mywindow.h"

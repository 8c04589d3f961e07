#include "platform/testing/recording_display.h"

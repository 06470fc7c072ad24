#include "nachrichten_window.h"

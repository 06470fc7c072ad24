#include "online_poll.h"

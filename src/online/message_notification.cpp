#include "message_notification.h"

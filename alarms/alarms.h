// The alarm library in one include.
#ifndef ALARMS_ALARMS_H
#define ALARMS_ALARMS_H

#include "alarmdescriptor.h"
#include "alarmelement.h"
#include "alarmmanager.h"
#include "alarmmutex.h"
#include "alarmrecord.h"

#endif

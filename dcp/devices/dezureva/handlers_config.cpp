// Configuration, diagnostics and status handlers.
#include "handlers.h"

namespace dezureva {

int gImmediateTimeUpdate = 0;


int get_deviceConfig(RemoteDevice*, DCValue*) { return notAvailable("get_deviceConfig"); }

int set_deviceConfig(RemoteDevice*, DCValue*) { return notAvailable("set_deviceConfig"); }

int get_modeList(RemoteDevice*, DCValue*) { return notAvailable("get_modeList"); }

int set_modeList(RemoteDevice*, DCValue*) { return notAvailable("set_modeList"); }

int set_modeRemove(RemoteDevice*, DCValue*) { return notAvailable("set_modeRemove"); }

int get_modeDescription(RemoteDevice*, DCValue*) { return notAvailable("get_modeDescription"); }

int get_DiagnosticGroups(RemoteDevice*, DCValue*) { return notAvailable("get_DiagnosticGroups"); }

int get_actionList(RemoteDevice*, DCValue*) { return notAvailable("get_actionList"); }

int get_ActionQualifier(RemoteDevice*, DCValue*) { return notAvailable("get_ActionQualifier"); }

int set_ActionQualifier(RemoteDevice*, DCValue*) { return notAvailable("set_ActionQualifier"); }

int set_diagAction(RemoteDevice*, DCValue*) { return notAvailable("set_diagAction"); }

int get_DemoMode(RemoteDevice*, DCValue*) { return notAvailable("get_DemoMode"); }

int set_DemoMode(RemoteDevice*, DCValue*) { return notAvailable("set_DemoMode"); }

int get_MaintenanceInterval(RemoteDevice*, DCValue*) { return notAvailable("get_MaintenanceInterval"); }

int set_MaintenanceInterval(RemoteDevice*, DCValue*) { return notAvailable("set_MaintenanceInterval"); }

int get_MaintenanceEnabled(RemoteDevice*, DCValue*) { return notAvailable("get_MaintenanceEnabled"); }

int set_MaintenanceEnabled(RemoteDevice*, DCValue*) { return notAvailable("set_MaintenanceEnabled"); }

int get_BeamDeflectorTimeout(RemoteDevice*, DCValue*) { return notAvailable("get_BeamDeflectorTimeout"); }

int set_BeamDeflectorTimeout(RemoteDevice*, DCValue*) { return notAvailable("set_BeamDeflectorTimeout"); }

int get_erasor(RemoteDevice*, DCValue*) { return notAvailable("get_erasor"); }

int set_erasor(RemoteDevice*, DCValue*) { return notAvailable("set_erasor"); }

int get_pmtVoltage(RemoteDevice*, DCValue*) { return notAvailable("get_pmtVoltage"); }

int set_pmtVoltage(RemoteDevice*, DCValue*) { return notAvailable("set_pmtVoltage"); }

int get_pmtVoltageInt(RemoteDevice*, DCValue*) { return notAvailable("get_pmtVoltageInt"); }

int set_pmtVoltageInt(RemoteDevice*, DCValue*) { return notAvailable("set_pmtVoltageInt"); }

int get_StatCnt(RemoteDevice*, DCValue*) { return notAvailable("get_StatCnt"); }

int set_StatCnt(RemoteDevice*, DCValue*) { return notAvailable("set_StatCnt"); }

int get_SlotFoilIn(RemoteDevice*, DCValue*) { return notAvailable("get_SlotFoilIn"); }

int get_SlotLeds(RemoteDevice*, DCValue*) { return notAvailable("get_SlotLeds"); }

int set_DisplayText(RemoteDevice*, DCValue*) { return notAvailable("set_DisplayText"); }

int set_systemdate(RemoteDevice*, DCValue*) { return notAvailable("set_systemdate"); }

int get_verbosity(RemoteDevice*, DCValue*) { return notAvailable("get_verbosity"); }

int set_verbosity(RemoteDevice*, DCValue*) { return notAvailable("set_verbosity"); }

int get_report(RemoteDevice*, DCValue*) { return notAvailable("get_report"); }

int get_systemCondition(RemoteDevice*, DCValue*) { return notAvailable("get_systemCondition"); }

int get_ActiveAlarms(RemoteDevice*, DCValue*) { return notAvailable("get_ActiveAlarms"); }

int get_rfidData(RemoteDevice*, DCValue*) { return notAvailable("get_rfidData"); }

int set_rfidData(RemoteDevice*, DCValue*) { return notAvailable("set_rfidData"); }

} // namespace dezureva

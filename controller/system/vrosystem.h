// The system module: runs the scanner as a whole.
//
// VROSystem is the last module of the pool. It holds pointers to the other
// modules and drives them through their base classes: it reads the device
// settings and the scan modes, selects and sets up a scan mode, starts and
// stops slots, sampler and image pool, watches temperatures, buffer level
// and errors, and turns the commands of the connected client (connect,
// start, stop request, stop, recover, disconnect) into state changes. A
// model derives its own system class and overrides some state handlers.
//
// Everything here runs under threadMutex: the step from the main loop and
// the commands from the property server and the service console.
#ifndef CONTROLLER_SYSTEM_VROSYSTEM_H
#define CONTROLLER_SYSTEM_VROSYSTEM_H

#include <list>
#include <string>

#include "ini2.h"
#include "simplewatchdog.h"
#include "vrobase.h"
#include "vrolinks.h"
#include "vroslot.h"

class VROStatistic;
class VROErasor;
class VROTransport;
class VROSampler;
class VROIo;
class VRODisplay;
class VROKeyboard;
class VROImagePool;
struct ImageFindConfInput;
namespace Json {
class Value;
}

// States of the system module (the numbers clients read as SystemState).
enum VROSystemState {
    SYS_INIT = 0,
    SYS_IDLE = 1,
    SYS_CONNECTED = 2,
    SYS_STARTUP = 3,
    SYS_CAPTURING = 4,
    SYS_STOPPING = 5,
    SYS_CAPTURE_IDLE = 6,
    SYS_PROBLEM_SOLVE = 7,
    SYS_INITWAIT = 10,
    SYS_ERROR = 100,
    SYS_RECOVER = 101,
    SYS_SPIN_DOWN = 102,
    SYS_USELESS = 200,
    SYS_SERVICE = 201,
};

// Pending commands of the system module (checkCommand).
enum VROSystemCommand {
    SYSCMD_NONE = 0,
    SYSCMD_START = 1,
    SYSCMD_STOP_REQUEST = 2,
    SYSCMD_STOP = 3,
    SYSCMD_RECOVER = 4,
};

// Mode set up at start; the endurance test's default mode.
const int SYS_START_MODE = static_cast<int>(0x80000001u);
const int SYS_ENDURANCE_MODE = 0x10000004;

// Network information of the model, which the system shows on the display
// and in gInterface. getAddress writes the IPv4 address of the linked
// interface as dotted text (at least 16 bytes) and returns 0, or -1 with
// "??:??:??:??"; getInterface hands out the name of the interface that the
// last getAddress found. Without the functions the system sees no network.
struct VRONetworkInfo {
    int (*getAddress)(char* text) = nullptr;
    int (*getInterface)(char** name) = nullptr;
};
void setNetworkInfo(const VRONetworkInfo& functions);
// The network of the simulated scanner, whose property server is reached on
// the loopback interface: "lo" at 127.0.0.1.
void useLoopbackNetworkInfo();

// Id of a service action (the argument of action()).
typedef int IMDA_ACTIONS;

// One row of the service-action list: the row is offered to a caller whose
// filter shares a bit with mask.
struct actElement {
    actElement() : id(0), hint(""), mask(0) {}
    actElement(IMDA_ACTIONS i, const char* h, int m) : id(i), hint(h), mask(m) {}
    IMDA_ACTIONS id;
    const char* hint;
    int mask;
};

class VROSystem : public VROBase, public VROSystemLink {
public:
    VROSystem();
    ~VROSystem() override;

    // Overrides of the module base.
    const char* createStateName(int s) override;
    void initProps() override;
    int setOpmode(int m) override;
    COND_STRUCT* getCondition() override;
    using VROBase::getCondition;
    int recover() override;
    int execute() override;
    int report(ini2* document, int index, int verbosity) override;
    // The module properties follow the members they show; state and error
    // are read-only.
    int getProperty(int i, int* out) override;
    using VROBase::getProperty;
    int setProperty(int i, int v) override;
    using VROBase::Init;

    // Own operations, in this order.
    virtual int showStartUpScreen();
    virtual int setTransportSettings();
    virtual int do_regularTasks();
    virtual int do_INIT(StateAction a);
    virtual int do_INITWAIT(StateAction a);
    virtual int do_IDLE(StateAction a);
    virtual int do_CONNECTED(StateAction a);
    virtual int do_STARTUP(StateAction a);
    virtual int do_CAPTURE_IDLE(StateAction a);
    virtual int do_CAPTURING(StateAction a);
    virtual int do_STOPPING(StateAction a);
    virtual int do_SPIN_DOWN(StateAction a);
    virtual int do_PROBLEM_SOLVE(StateAction a);
    virtual int do_ERROR(StateAction a);
    virtual int do_USELESS(StateAction a);
    virtual int do_SERVICE(StateAction a);
    virtual int do_RECOVER(StateAction a);
    virtual int LoadInifiles();
    virtual int setAppId(char* id);
    // The same for a constant text (a model passes its name literally).
    int setAppId(const char* id) { return setAppId(const_cast<char*>(id)); }
    virtual int regulateFan();
    virtual int checkTemperatures();
    virtual int checkFifo();
    virtual int checkForErrors();
    virtual int CreateImageFindConfig(long pixLine, char* section);
    virtual int CreateImageFindConfigAsIni2(long pixLine, char* section, ini2& out);
    virtual int CreateImageFindConfigAsJson(long pixLine, char* section, Json::Value& out);
    virtual int clearScanManagerJob();
    virtual int checkMemory();
    virtual bool isMaintenanceNeeded();
    virtual int initConnectionInformation();
    virtual int refreshConnectionInformation();
    virtual int initializeHwio();
    virtual int appendReportToLogfile();
    virtual int connect(VROSlot* slot);
    virtual int connect(VROStatistic* statistic, VROErasor* erasor, VROTransport* transport, VROSampler* sampler,
                        VROIo* io, VRODisplay* display, VROKeyboard* keyboard, VROImagePool* imagePool);
    virtual int Init();
    virtual int setup(int modeId, int calibrate, long widthMm, long heightMm);
    int connectDevice() override;
    virtual int disconnectDevice();
    int start() override;
    virtual int stopRequest();
    virtual int stop();
    virtual int clearScanner();
    virtual int confirmWarnings(int unused);
    int setMode(int id) override;
    virtual int getMode();
    virtual int getModes(char** text, int* size);
    virtual int setModes(char* text, int size);
    virtual int removeMode(int id);
    virtual int getDeviceConfig(char** text, int* size);
    virtual int setDeviceConfig(char* text, int size);
    virtual int getErasorState(int slot);
    virtual int setErasorState(int on);
    virtual int isConnected();
    virtual int setBeamDeflectorTimeout(int seconds);
    virtual int getBeamDeflectorTimeout(int* seconds);
    virtual int setScanManagerMode(int mode);
    virtual int setMaintenanceEnabled(int enabled);
    virtual int setMaintenanceInterval(int hours);
    virtual int getMaintenanceInterval();
    virtual int action(int id);
    virtual int getActionList(char** text, int* size, int filter);
    virtual int reject();
    virtual int getImagePlateId(unsigned long* id);
    virtual int getImagePlateData(char** text, int* size);
    virtual int setImagePlateData(char* text, int size);
    void setCommunicationType(int type) override;
    int hasConnectionWatchdogTriggered() override;
    virtual int resetWatchdog();
    // Pauses the step for a number of milliseconds (the spin-down waits for
    // the mirror counter); a test may shorten it.
    virtual void waitMilliseconds(int ms);

    // Read access for the property server, the console and tests.
    ini2& getModesIni() { return modes; }
    ini2& getDeviceIni() { return device; }
    const std::string& getModeName() const { return modeName; }
    const char* getTempFilePath() const { return tempFilePath; }
    int getBufferLevel() const { return bufferLevel; }
    bool hasBufferWarning() const { return bufferWarning != 0; }
    VROSlots& getSlots() { return slots; }
    SimpleWatchdog& getWatchdog() { return watchdog; }
    int getCommunicationType() const { return communicationType; }
    const std::list<actElement>& getActions() const { return actions; }

    // Name of a mode's section: "Mode-{%08x}".
    static std::string modeSection(int id);

protected:
    // Service counter resets the models share (the counters are written to
    // the EEPROM at once). Maintenance done: the last-service counters take
    // the current ones, the last-service date becomes now.
    void memorizeMaintenanceDone();
    // Warning -10018 goes once the maintenance is no longer due.
    void dropMaintenanceWarning();
    // EraseStarts and EraseRun_s of the first lamp brought back to 0.
    void clearEraserStatistic();
    // Transport repaired: TransportRun_mm and ErrorCnt_TransportTimeout 0.
    void clearTransportRepairCounters();
    // Eraser repaired: EraseStarts, EraseRun_s and ErrorCnt_Erasor 0.
    void clearEraserRepairCounters();
    // The counter actions the models handle alike, each logged at level 5
    // with fn: 40 maintenance done, 51 the eraser statistic, 601 transport
    // and 602 eraser repaired. True when id was one of them.
    bool serviceCounterAction(int id, const char* fn);
    // The transport and entry actions the models handle alike, each logged
    // at level 5 with fn: 200 stops the image transport (then
    // imageTransportHalted()), 201 starts it (startImageTransportAction()),
    // 603 resets ErrorCnt_EntryBlocked and the feed counters of the first
    // entryFeedCounters() entries. True when id was one of them.
    bool transportEntryAction(int id, const char* fn);
    // The models' parts of those actions: nothing more after the stop, a
    // plain start, the counters of one entry.
    virtual void imageTransportHalted() {}
    virtual void startImageTransportAction(int id, const char* fn);
    virtual int entryFeedCounters() const { return 1; }

    // A result that lets a sequence go on: 0 or a warning.
    static bool isSuccessOrWarning(int r) { return r == 0 || isWarningCode(r); }
    // Temperature check of INITWAIT, STARTUP and CAPTURE_IDLE; returns the
    // error (0 when there is none) and handles warnings. The INITWAIT form
    // sets every warning and clears on 0.
    int temperatureCheck(bool initWait);
    void armStandbyTimer(const char* who);
    void standbyCheck();
    // Writes a settings document to its file without ever leaving a
    // partial file; 0 or a negative code.
    int writeIni(ini2& document, const char* fixedPath);
    // Merges a client's text into a settings document and writes it; a
    // failure puts the document back as it was and is logged as "<what> not
    // changed". 0 (the change counted) or a negative code.
    int mergeIni(ini2& document, const char* fixedPath, const ini2& incoming, const char* fn, const char* what);
    // The pending command, for the handlers that test two at once.
    int pendingCmd() const { return pendingCommand; }
    void setPendingCommand(int c) { pendingCommand = c; }
    // Code shown on the error screen: the condition's code, else the own.
    int conditionCode();
    // What the image-find configuration carries, from the selected mode,
    // the last set-up, the globals of the session and the image pool.
    void gatherImageFindInput(long pixLine, const char* section, ImageFindConfInput& in);
    // Action 50: the factory modes replace the mode file; 0 or a negative
    // code, the modes unchanged on failure.
    int resetModes();
    // Actions 1002 and 1003: [System] StopAtInit and assemblyMode.
    int setAssemblyMode(int on);
    // One [UserSettings] key into the device file: 0 or -11 (nothing
    // changed).
    int storeUserSetting(const char* key, int value);
    // The free-space test of checkMemory for one fixed path.
    bool hasSpaceLeft(const char* fixedPath, int requiredMb);
    // Copies the members behind the module properties into their values.
    void refreshPropValues();

    // Settings and mode files.
    ini2 modes;
    ini2 device;
    ini2 actionText;
    std::list<actElement> actions;

    int mode = 0;
    int scanFinishedSeen = 0;
    double samplePixSizeX = 0.0;
    double samplePixSizeY = 0.0;
    int lampChecked = 0;
    VROSlots slots;
    VROErasor* erasor = nullptr;
    VROTransport* transport = nullptr;
    VROSampler* sampler = nullptr;
    VRODisplay* display = nullptr;
    VROIo* io = nullptr;
    VROStatistic* statistic = nullptr;
    VROKeyboard* keyboard = nullptr;
    VROImagePool* imagePool = nullptr;
    unsigned long lastVoltageCheck = 0;
    int bufferWarning = 0;
    int bufferLevel = 0;
    char ipText[20] = {0};
    char interfaceName[24] = {0};
    unsigned long connInfoTime = 0;
    char tempFilePath[1024] = {0};
    int useStandby = -1;
    int standbyTime = 60;
    unsigned long standbyStart = 0;
    unsigned char standbyArmed = 1;
    int assemblyMode = 0;
    unsigned char stoppingSamplerStopped = 0;
    int delayedAction = 0;
    // "ModeFlags" of the mode being set up, for setTransportSettings.
    unsigned long setupModeFlags = 0;
    int setupModeId = 0; // the mode of the last set-up
    int maintenanceInterval = 4500;
    int maintenanceTransport = 5000;
    int watchdogEnabled = 1;
    SimpleWatchdog watchdog;
    std::string modeName;
    int communicationType = 1;

    // Settings held from Init (device.ini); the scan set-up reads them.
    double resMax = 12.5e-6;
    double resMin = 250.0e-6;
    std::string imgFindMetaFormat = "ini2";
    int useRFID = 1;
    double scanRadius = 0.06;
    int warnFillLevel = 10;
    int warnFillRelease = 5;
    int adcSampleRate = 10000000;
    int adcDivMin = 3;
    int adcDivMax = 64;
    int adcSigned = 0;
    int dummyPixelCount = 128;
    int dummyPixelValue = 0xFFFD;
    int blankPixelValue = 0;
    int pmtVoltageMin = 0;
    int pmtVoltageMax = 1250;
    int pmtVoltageDefault = 850;
    int pentaSpeedMin = 2000;
    int pentaSpeedMax = 6500;
    int pentaSpeedDefault = 6300;
    int laserPowerSteps = 8;
    int laserTimeConstant = 3;
    int laserDefaultControlMode = 0;
    double solOffset = 103.0;
    double scanRange = 157.0;
    int blankNum = 0;
    double blankStart[7] = {0};
    double blankWidth[7] = {0};
    double ipRefOffset = 0.0;
    double ipRefWidth = 0.0;
    int erasorStartTime = 3;
    int erasorLampCycles = 40000;
    int erasorEraseTime = 12;
    double erasorDefaultIpWidth = 0.35;
    double transportIncrement = 0.0;
    int transportMicroStepMode = 1;
    double transportLength = 0.0;
    double transportVmax = 0.04657;
    double transportVmin = 0.01;
    double transportAmax = 0.06;
    double transportDistToScan = 0.0;
    int laserTempMax = 60;
    int laserTempWarn = 50;
    int systemTempMax = 60;
    int systemTempWarn = 60;
    int entryTempMax = 70;
    int exitTempMax = 70;
    int erasorTempWarn = 50;
    int erasorTempMax = 60;
    int erasorTempFanHighSpeed = 45;
    int coolingTempMax = 45;
    int coolingTempFanHighSpeed = 35;
    int mWindowX = 80;
    int mWindowY = 80;
    int deflash = 5000;
    // Largest plate size that CAPTURE_IDLE accepts from a slot; no setting
    // sets them, Init clears them.
    long maxIpWidth = 0;
    long maxIpHeight = 0;

    // Values of the module properties (state, error, Standby,
    // StandbyTime_s, AssemblyMode, MaintenanceInterval).
    long propValue[6] = {0, 0, 0, 0, 0, 0};

    // Mode values of the last set-up that the state machine and the
    // image-find configuration read.
    int startOnce = 0;
    long setupPixLine = 0; // pixels per line
    int lampOnTime = 0;    // eraser lamp time, seconds
    int eraseEnable = 1;
    double ipHeight = 0.0; // plate size, metres; 0 = unknown
    double ipWidth = 0.0;
    std::string imageWriteMode = "Block";
};

#endif

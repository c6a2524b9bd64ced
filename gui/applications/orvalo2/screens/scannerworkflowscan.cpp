/*
 * Leads the user through a scan job: m_state is moved by a step of nextScreen(), and enterState()
 * calls the enter method of the state reached. An enter method returns true when a screen now
 * waits for the user and false when there is nothing to ask, in which case nextScreen() moves on
 * in the same direction. When a child closes, screenChildClosed() stores the choice first and then
 * lets nextScreen() take the step. The choices travel through the property database, while
 * m_modeFlags carries the result of the object step to the mode step.
 */
#include "scannerworkflowscan.h"

#include <QDebug>

#include "abstractconnector.h"
#include "dcpvrocommand.h"
#include "imagedata.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "scannermodemanager.h"
#include "scannerobjectselectionmanager.h"
#include "scanworkflowsteps.h"
#include "screenmanager.h"
#include "valuerow.h"

REGISTER_SCREEN(ScannerWorkflowScan)

using namespace ScanWorkflowSteps;

namespace {

// The mode of the current job; the key below it remembers the mode last used in this workflow.
const QString AcquisitionModeKey = QStringLiteral("imagedata/AcquisitionModeID");
const QString LastModeKey = QStringLiteral("Job/AcquisitionModeIDLast");
const QString ObjectsKey = QStringLiteral("imagedata/LegacyObjectTypeID");
const QString StationKey = QStringLiteral("imagedata/XRayStationID");

// The patient values in the order of the patient screen.
const char *const PatientValues[] = {"PatientID",         "PatientLastName",   "PatientFirstName", "PatientBirthDate",
                                     "PatientSex",        "PregnancyStatus",   "ImageComments",    "OtherPatientIDs",
                                     "ResponsiblePerson", "PatientSexNeutered"};

QString patientKey(const char *name)
{
    return QStringLiteral("imagedata/") + QLatin1String(name);
}

// For "PatientID" this is "JobDescription/PatientIDEnabled", the switch that decides whether the
// value is asked for.
QString patientSwitch(const char *name)
{
    return QStringLiteral("JobDescription/") + QLatin1String(name) + QStringLiteral("Enabled");
}

bool settingOn(const QString &key)
{
    return readsOn(PropertyDatabase::getInstance()->find(key).value);
}

// The bar of the states after the first.
const QStringList AbortBackForward{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonBack"),
                                   QStringLiteral("ButtonForward")};

} // namespace

ScannerWorkflowScan::ScannerWorkflowScan(QWidget *parent) : OperativeScreen(parent)
{
    m_database = PropertyDatabase::getInstance();
    // Read once here; the station steps work from this member and do not ask again.
    m_xrayLocations = ScannerXRayLocEditScreen::getLocations();
    // Null when there is no such connector or it is of another class; it is only handed on when
    // the session browser opens.
    m_command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    connect(m_database, &PropertyDatabase::changed, this, &ScannerWorkflowScan::propertyChanged);
    // A new job starts without objects.
    updateSetting(ObjectsKey, QString());

    // Only the texts of the patient step depend on the variant. A value other than the two tested,
    // an empty one included, gets the patient wording.
    const QString variant = m_database->find(QStringLiteral("UI/variant")).value;
    if (variant.compare(QLatin1String("Vet"), Qt::CaseInsensitive) == 0) {
        m_restoreButtonText = QStringLiteral("TXT_VET_LAST_PATIENT");
        m_patientHeadline = QStringLiteral("TXT_INFO_VET_SCANPROJECT_PATIENTDATA");
    } else if (variant.compare(QLatin1String("Ndt"), Qt::CaseInsensitive) == 0) {
        m_restoreButtonText = QStringLiteral("TXT_PROJECT_LAST");
        m_patientHeadline = QStringLiteral("TXT_INFO_NDT_SCANPROJECT_PROJECTDATA");
    } else {
        m_restoreButtonText = QStringLiteral("TXT_LAST_PATIENT");
        m_patientHeadline = QStringLiteral("TXT_INFO_SCANPROJECT_PATIENTDATA");
    }
    setMarker(QStringLiteral("scannerworkflow"), true);
    setMarker(QStringLiteral("breadcrumb"), true);
}

QString ScannerWorkflowScan::getScreenHeadline() const
{
    return QString();
}

void ScannerWorkflowScan::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // Without a card neither the last mode is restored nor a step entered.
    if (cardPresent())
        initWorkflow();
    else
        showNoCard();
}

void ScannerWorkflowScan::showNoCard()
{
    openNoCardMessage(this, tr("Keine Speicherkarte vorhanden."));
}

bool ScannerWorkflowScan::initWorkflow()
{
    // A negative id means that the last mode was never stored: it is then created from the current
    // mode. Otherwise the stored one becomes the current mode, so that a mode set elsewhere does
    // not carry over into this job.
    const int lastId = m_database->id(LastModeKey);
    if (lastId < 0)
        storeSetting(LastModeKey, m_database->find(AcquisitionModeKey).value);
    else
        updateSetting(AcquisitionModeKey, m_database->find(lastId).value);
    // One enabled value is enough to show the patient step; with none the workflow starts at the
    // object.
    m_patientDataEnabled = false;
    for (const char *name : PatientValues) {
        if (settingOn(patientSwitch(name))) {
            m_patientDataEnabled = true;
            break;
        }
    }
    if (!m_patientDataEnabled)
        m_state = STATE_OBJECT;
    qDebug() << Q_FUNC_INFO << "initWorkflow state" << m_state;
    // Step 0 enters the state just chosen instead of the one after it.
    return nextScreen(0);
}

// Returns true when the workflow is over and false when a screen is open. Going forward into the
// station step with no stations defined, enterState() returns false and the loop adds 1 again;
// going back with step -1 it passes the same step downwards.
bool ScannerWorkflowScan::nextScreen(int step)
{
    m_state += step;
    for (;;) {
        if (m_state < STATE_PATIENT || m_state > STATE_IMAGEPROCESSING) {
            qDebug() << Q_FUNC_INFO << "last state reached, ending the workflow";
            return true;
        }
        // Going back from the object step without patient data leaves the workflow instead of
        // opening a patient screen with no enabled values.
        if (m_state == STATE_PATIENT && !m_patientDataEnabled)
            return true;
        if (enterState())
            return false;
        // Passed over in the direction of travel; the start counts as forward.
        m_state += step == 0 ? 1 : step;
    }
}

bool ScannerWorkflowScan::enterState()
{
    switch (m_state) {
    case STATE_PATIENT:
        qDebug() << Q_FUNC_INFO << "STATE_PATIENT";
        return enterPatient();
    case STATE_OBJECT:
        qDebug() << Q_FUNC_INFO << "STATE_OBJECT";
        return enterObject();
    case STATE_MODE:
        qDebug() << Q_FUNC_INFO << "STATE_MODE";
        return enterMode();
    case STATE_XRAYLOCATION:
        qDebug() << Q_FUNC_INFO << "STATE_XRAYLOCATION";
        return enterXRayLocation();
    case STATE_XRAYSETTINGS:
        qDebug() << Q_FUNC_INFO << "STATE_XRAYSETTINGS";
        return enterXRaySettings();
    case STATE_SCANNING:
        qDebug() << Q_FUNC_INFO << "STATE_SCANNING";
        return enterScanning();
    case STATE_IMAGEPROCESSING:
        qDebug() << Q_FUNC_INFO << "STATE_IMAGEPROCESSING";
        return enterImageProcessing();
    default:
        return false;
    }
}

bool ScannerWorkflowScan::enterPatient()
{
    QStringList keys;
    // Each entry joins the value and its switch with "?", as in
    // "imagedata/PatientID?JobDescription/PatientIDEnabled".
    for (const char *name : PatientValues)
        keys.append(patientKey(name) + QLatin1Char('?') + patientSwitch(name));
    // There is no "ButtonBack", since no step comes before this one.
    openScreen(
        QStringLiteral("GenericValueRecordScreen"),
        {{QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonForward")}},
         {QStringLiteral("screenheadline"), m_patientHeadline},
         {QStringLiteral("txtHelp"), QStringLiteral("TXT_HELP_PROJECTSCREEN")},
         {QStringLiteral("keys"), keys},
         {QStringLiteral("emptyValuesWithRestoreButton"), m_restoreButtonText}});
    return true;
}

namespace {

// The object's sub-objects that count as a choice below the path: the
// enabled areas that are not menu-bar buttons. The first becomes the
// candidate.
int countSubObjects(const ScannerObjectSelectionManager::ObjectDef &def, const QString &path, QString &candidate)
{
    const ScannerObjectSelectionManager *objects = ScannerObjectSelectionManager::getInstance();
    int count = 0;
    for (const auto &area : def.areas) {
        if (area.areaKind == ScannerObjectSelectionManager::ObjectArea::KindButton)
            continue;
        const QString sub = path + QLatin1Char('.') + area.href;
        if (!objects->isEnabled(sub))
            continue;
        qDebug() << Q_FUNC_INFO << "Subobject " << sub << " is enabled.";
        // With no enabled area the candidate keeps its old value, so callers have to go by the
        // count first.
        if (count++ == 0)
            candidate = sub;
    }
    return count;
}

} // namespace

// Follows the object tree down from the head object while exactly one sub-object is enabled, and
// opens the selection only where there is a real choice. If the walk ends without one, the mode
// flags are worked out here and the step is passed over.
bool ScannerWorkflowScan::enterObject()
{
    // The patient screen offers its restore button only before the object step is first entered;
    // coming back to it later finds this text empty.
    m_restoreButtonText.clear();
    const ScannerObjectSelectionManager *objects = ScannerObjectSelectionManager::getInstance();
    const QString head = objects->getHeadObject();
    QString objectIds = head;
    QString objectRef = head;
    QString candidate;
    const ScannerObjectSelectionManager::ObjectDef *def = objects->getObject(head);
    bool choose = false;
    if (def) {
        qDebug() << Q_FUNC_INFO << "Headobject " << head << def->areas.size();
        int count = countSubObjects(*def, head, candidate);
        // If the head "H" has only "H.A" enabled and that has two enabled areas, the loop ends
        // with objectRef "H.A" and count 2, and the selection starts at "H.A" rather than at the
        // top.
        while (count == 1) {
            qDebug() << Q_FUNC_INFO << "Only Object " << candidate << " is enabled.";
            objectRef = candidate;
            def = objects->getObject(candidate);
            // No definition means the end of the tree. A number as the last part, as in "H.3",
            // names an object that can be taken without asking; other text is left to the
            // selection screen.
            if (!def) {
                bool ok = false;
                const int number = candidate.section(QLatin1Char('.'), -1).toInt(&ok, 10);
                qDebug() << Q_FUNC_INFO << "only object:  " << candidate << number << "ok=" << ok;
                if (ok)
                    objectIds = candidate;
                else
                    choose = true;
                break;
            }
            qDebug() << Q_FUNC_INFO << "checking subObjects of " << candidate;
            // A copy is needed: countSubObjects() writes to candidate while it still builds paths
            // from its path argument, so passing candidate for both would change the path halfway
            // through.
            const QString path = candidate;
            count = countSubObjects(*def, path, candidate);
            qDebug() << Q_FUNC_INFO << "Object " << path << " contains " << count << " elements.";
        }
        if (count >= 2)
            choose = true;
    }
    if (choose) {
        qDebug() << Q_FUNC_INFO << "starting object selection with " << objectRef;
        // The way back exists only if there is a patient step to return to.
        QStringList buttons{QStringLiteral("ButtonAbort")};
        if (m_patientDataEnabled)
            buttons.append(QStringLiteral("ButtonBack"));
        buttons << QStringLiteral("ButtonUp") << QStringLiteral("ButtonForward");
        // The objects stored earlier are passed along, so that coming back to this step shows the
        // previous selection.
        openScreen(QStringLiteral("ScannerObjectSelectionScreen"),
                   {{QStringLiteral("objectRef"), objectRef},
                    {QStringLiteral("buttons"), buttons},
                    {QStringLiteral("objectIds"), m_database->find(ObjectsKey).value.split(QLatin1Char(','))},
                    {QStringLiteral("gotoSelection"), true}});
        return true;
    }
    if (objectIds.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "all objects disabled, skipping object selection";
        // All bits set, so that the missing object does not narrow the modes.
        m_modeFlags = 0xffffffff;
    } else {
        qDebug() << Q_FUNC_INFO << "all objects disabled but " << objectIds << ", skipping object selection";
        QStringList list{objectIds};
        // def is null when the walk ended on a numbered object, which is then used alone;
        // otherwise the default entry of the object reached counts as well.
        if (def)
            list.append(def->defaultEntry);
        m_modeFlags = objects->getModeFlags(list);
        qDebug() << Q_FUNC_INFO << "got modeflags " << Qt::hex << m_modeFlags << " for object " << list;
    }
    return false;
}

void ScannerWorkflowScan::objectChosen(const QVariantMap &result, int step)
{
    const QStringList ids = result.value(QStringLiteral("objectIds")).toStringList();
    QString joined;
    for (const QString &id : ids) {
        if (!joined.isEmpty())
            joined += QLatin1Char(',');
        joined += id;
    }
    qDebug() << Q_FUNC_INFO << "Selected Objects: " << joined;
    // Stored for a step back too, so the selection is kept. The ids "H.3" and "H.5" become
    // "H.3,H.5", the form that enterObject() splits again.
    updateSetting(ObjectsKey, joined);
    if (step != 1)
        return;
    const ScannerObjectSelectionManager *objects = ScannerObjectSelectionManager::getInstance();
    // Needed only on the way forward, where enterMode() filters by these flags.
    m_modeFlags = objects->getModeFlags(ids);
    const quint32 uuid = objects->getDefaultModeUuid(ids);
    // 0 stands for no default mode; the mode set before then stays.
    if (uuid != 0)
        updateSetting(AcquisitionModeKey, ScannerModeManager::modeIdText(uuid));
}

bool ScannerWorkflowScan::enterMode()
{
    // The same category and flags go to the selection screen below, so that what is counted here
    // is also what is offered there.
    const QList<const ScanMode *> modes = ScannerModeManager::getInstance()->getOfferedModes(127, m_modeFlags);
    if (modes.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "no scanmodes with mode flags=" << Qt::hex << m_modeFlags << "found.";
        MessageScreen::open(tr("No scanner modes for class available"), AM::IMPORTANCE(5), QStringLiteral(",,ButtonOk"),
                            {});
        // Counts as an open screen although there is no mode to choose: returning false would
        // carry the workflow on to the next step without one.
        return true;
    }
    if (modes.size() == 1) {
        const quint32 uuid = modes.first()->uuid;
        qDebug() << Q_FUNC_INFO << "autoselecting scanmode " << Qt::hex << uuid
                 << ", the only one with mode flags=" << m_modeFlags;
        // Taken through the same call as a mode picked by hand, so it is remembered as the last
        // mode too.
        takeMode(uuid, LastModeKey);
        return false;
    }
    openScreen(
        QStringLiteral("ScannerModeSelectionScreen"),
        {{QStringLiteral("buttons"), AbortBackForward},
         {QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANPROJECT_MODUS")},
         {QStringLiteral("txtHelp"), QStringLiteral("TXT_HELP_MODESELECTIONSCREEN")},
         {QStringLiteral("modeUuid"), ScannerModeManager::modeNumber(m_database->find(AcquisitionModeKey).value)},
         {QStringLiteral("modeFlags"), m_modeFlags},
         {QStringLiteral("modeCategory"), 127}});
    return true;
}

// Writes the name and the exposure values but not the station number under StationKey, which
// enterXRayLocation() sets itself when it falls back to the first station.
void ScannerWorkflowScan::copyStation(const XRayLocation &station)
{
    updateSetting(QStringLiteral("imagedata/XRayStationName"), station.getName());
    updateSetting(QStringLiteral("imagedata/XRayTubeCurrent"), station.getCurrent());
    updateSetting(QStringLiteral("imagedata/KVP"), station.getVoltage());
    updateSetting(QStringLiteral("imagedata/ExposureTime"), station.getExposure());
    updateSetting(QStringLiteral("imagedata/ImageAndFluoroscopyAreaDoseProduct"), station.getDose());
}

bool ScannerWorkflowScan::enterXRayLocation()
{
    // The test for an empty map also guards firstKey() and first() below, which need at least one
    // entry.
    if (!settingOn(QStringLiteral("JobDescription/XRayStationEnabled")) || m_xrayLocations.isEmpty()) {
        qDebug() << Q_FUNC_INFO << "no xraylocations defined, skipping state";
        return false;
    }
    // A stored number that names no station takes the first one, with its
    // values; a single station is taken the same way.
    bool ok = false;
    const int id = m_database->find(StationKey).value.toInt(&ok, 10);
    // A failed conversion gives 0, which may well be a station's number, so ok has to be tested as
    // well.
    if (!ok || !m_xrayLocations.contains(id)) {
        updateSetting(StationKey, QString::number(m_xrayLocations.firstKey()));
        copyStation(m_xrayLocations.first());
    }
    // If the stored number already named this station, nothing was copied above and the exposure
    // values in the database stay as they are.
    if (m_xrayLocations.size() == 1) {
        qDebug() << Q_FUNC_INFO << "only one xraylocation defined, autoselected";
        return false;
    }
    QStringList list;
    // Each entry reads name, "=", number: a station "Room 1" with the number 3 becomes "Room 1=3".
    for (auto it = m_xrayLocations.cbegin(); it != m_xrayLocations.cend(); ++it)
        list.append(it.value().getName() + QLatin1Char('=') + QString::number(it.key()));
    openScreen(QStringLiteral("GenericValueSelectScreen"),
               {{QStringLiteral("buttons"), AbortBackForward},
                {QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANPROJECT_XRAYLOCATION")},
                {QStringLiteral("txtHelp"), QString()},
                {QStringLiteral("key"), StationKey},
                {QStringLiteral("list"), list}});
    return true;
}

void ScannerWorkflowScan::stationChosen(const QVariantMap &result)
{
    const QString value = result.value(QStringLiteral("value")).toString();
    // Confirming the station already set must not copy its values again, because that would
    // overwrite values entered for this job in the X-ray settings step.
    if (value == result.value(QStringLiteral("valueInit")).toString())
        return;
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (ok && m_xrayLocations.contains(n))
        copyStation(m_xrayLocations.value(n));
}

bool ScannerWorkflowScan::enterXRaySettings()
{
    if (!settingOn(QStringLiteral("JobDescription/XRaySettingsEnabled")))
        return false;
    // These are the exposure values that copyStation() fills in, so the screen starts from those
    // of the station and changes them for this job.
    openScreen(
        QStringLiteral("GenericValueRecordScreen"),
        {{QStringLiteral("buttons"), AbortBackForward},
         {QStringLiteral("keys"), QStringList{QStringLiteral("imagedata/XRayTubeCurrent"),
                                              QStringLiteral("imagedata/KVP"), QStringLiteral("imagedata/ExposureTime"),
                                              QStringLiteral("imagedata/ImageAndFluoroscopyAreaDoseProduct")}},
         {QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANPROJECT_XRAY")},
         {QStringLiteral("txtHelp"), QStringLiteral("TXT_HELP_XRAYSETTINGSSCREEN")}});
    return true;
}

bool ScannerWorkflowScan::enterScanning()
{
    // Values of steps that were passed over are collected too. patientKey() only puts "imagedata/"
    // in front, so it serves for the X-ray names as well.
    QStringList keys;
    for (const char *name : {"PatientID", "PatientLastName", "PatientFirstName", "PatientBirthDate", "PatientSex",
                             "PregnancyStatus", "ImageComments", "LegacyObjectTypeID", "XRayTubeCurrent", "KVP",
                             "ExposureTime", "ImageAndFluoroscopyAreaDoseProduct", "XRayStationName", "XRayStationID",
                             "OtherPatientIDs", "ResponsiblePerson", "PatientSexNeutered"})
        keys.append(patientKey(name));
    // Filled at the moment scanning starts, so changes made after going back are picked up when
    // this step is entered again.
    ImageData data;
    data.loadFromDataBase(keys);
    startScanning(this, data, QStringLiteral("TXT_BUTTONBACK_SCAN"));
    return true;
}

bool ScannerWorkflowScan::enterImageProcessing()
{
    openSessionBrowser(this, m_command);
    return true;
}

void ScannerWorkflowScan::screenChildClosed(const QVariantMap &result)
{
    // A child that closes during or after the teardown must not open another screen.
    if (m_state == STATE_ENDED)
        return;
    // The callbacks take result by reference and are therefore valid only during this call. The
    // first reports a missing card, the second stores the choice of the state being left, and the
    // third moves on.
    followChild(
        this, result, m_state, {STATE_MODE, STATE_IMAGEPROCESSING, STATE_ENDED}, [this] { showNoCard(); },
        [this, &result](const QString &child, int &step) {
            switch (m_state) {
            case STATE_OBJECT:
                // Another child closing in this state brings no object ids, and taking its result
                // would replace the stored objects with an empty text.
                if (child == QLatin1String("ScannerObjectSelectionScreen"))
                    objectChosen(result, step);
                break;
            case STATE_MODE:
                takeMode(result.value(QStringLiteral("modeUuid")).toUInt(), LastModeKey);
                break;
            case STATE_XRAYLOCATION:
                stationChosen(result);
                break;
            default:
                break;
            }
        },
        [this](int step) { return nextScreen(step); });
}

void ScannerWorkflowScan::propertyChanged(const int id)
{
    // The card is watched within the range of states that nextScreen() accepts, except while
    // STATE_SCANNING is current.
    watchCard(this, id, m_state >= STATE_PATIENT && m_state <= STATE_IMAGEPROCESSING && m_state != STATE_SCANNING);
}

void ScannerWorkflowScan::screenDeinit()
{
    // Set before the base class tears down, so that screenChildClosed() ignores children closing
    // on the way.
    m_state = STATE_ENDED;
    OperativeScreen::screenDeinit();
}

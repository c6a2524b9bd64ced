/*
 * Edits a private copy of an image record through a chain of child screens. A click on a row notes
 * the row in m_pendingChild and opens a child; when that closes, screenChildClosed() uses the note
 * to decide how to read the result, changes m_data and refreshes the row's text. Nothing reaches
 * the scanner until "ButtonOk", which sends the whole record at once. The row numbers of the enum
 * tie everything together: they are the positions in the scroll list, the cases of each switch and
 * the values of m_pendingChild.
 */
#include "imagedatascreen.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "abstractconnector.h"
#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "genericvaluerecord.h"
#include "guialarmobserver.h"
#include "languagemanager.h"
#include "menubar.h"
#include "messagescreen.h"
#include "propertydatabase.h"
#include "scannerimagecache.h"
#include "scannerobjectselectionmanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "scrolllist.h"
#include "valuerow.h"

REGISTER_SCREEN(ImageDataScreen)

namespace {

const char *const SourceName = "ImageDataScreen";
const QString RecordScreen = QStringLiteral("GenericValueRecordScreen");
const QString PositionsKey = QStringLiteral("enabled2records");
// A further value for m_pendingChild besides the rows. It must differ from 0 to 4, which are rows,
// and from 5, which is AllRows and would make updateData() refresh everything.
const int KeyboardStep = 6;

bool switchOn(const char *key)
{
    return readsOn(PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value);
}

// One of these being on is enough to keep the patient row visible.
const char *const PatientSwitches[] = {
    "JobDescription/PatientIDEnabled",        "JobDescription/PatientLastNameEnabled",
    "JobDescription/PatientFirstNameEnabled", "JobDescription/PatientBirthDateEnabled",
    "JobDescription/PatientSexEnabled",       "JobDescription/PregnancyStatusEnabled",
    "JobDescription/ImageCommentsEnabled",
};

QList<GenericValueRecord> recordsOf(const QVariant &value)
{
    // The exact type is compared, so a missing entry or one of another type yields an empty list
    // rather than a converted value.
    return value.metaType() == QMetaType::fromType<QList<GenericValueRecord>>()
               ? value.value<QList<GenericValueRecord>>()
               : QList<GenericValueRecord>();
}

// No object: no id, or one id that is empty or names the object 59 (none).
bool hasNoObject(const QStringList &ids)
{
    if (ids.isEmpty())
        return true;
    // Two or more ids count as a selection, whatever they are.
    if (ids.size() != 1)
        return false;
    // Splitting an empty text with KeepEmptyParts gives one empty entry, not an empty list, so a
    // record without a value ends up here.
    const QString &id = ids.first();
    if (id.isEmpty())
        return true;
    bool ok = false;
    // Just the part after the last dot counts: "1.2.59" and "59" both give 59, while "1.2.60" is
    // an object. A last part that is not a number leaves ok false and also counts as an object.
    const int number = id.section(QLatin1Char('.'), -1).toInt(&ok, 10);
    return ok && number == 59;
}

} // namespace

ImageDataScreen::ImageDataScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ImageDataScreen"));
    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonAbort"), tr("Abbrechen"), QString()),
                             MenuEntry(QStringLiteral("ButtonOk"), tr("Ok"), QString())};
    menuBar->setButtons(entries);
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            qOverload<const QString &>(&ImageDataScreen::buttonClicked));
    // Read once per screen object; both the selection list and the lookup of the chosen station
    // use this copy, so the keys offered are the keys found again.
    m_locations = ScannerXRayLocEditScreen::getLocations();
    m_scrollList = new ScrollList(centralArea);
    setMarker(QStringLiteral("breadcrumb"), true);
}

int ImageDataScreen::SPACE_LEFT()
{
    static const int v = ScreenGeometryManager::getInstance()->scaleX(19);
    return v;
}

QString ImageDataScreen::getScreenHeadline() const
{
    return tr("Bilddatenbearbeitung");
}

// Builds a row as a button with a title on the left and an empty value label on the right. The
// value label must stay the last item of the layout, because setValueText() finds it by that
// position and not by name.
QPushButton *ImageDataScreen::createButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    auto *layout = new QHBoxLayout(button);
    layout->setSpacing(0);
    layout->setContentsMargins(SPACE_LEFT(), 0, 0, 0);
    auto *title = new QLabel(text);
    title->setObjectName(text);
    title->setFont(m_scrollList->font());
    // The title is never cut: the value takes what is left.
    title->setMinimumWidth(title->sizeHint().width());
    auto *value = new QLabel;
    value->setFont(m_scrollList->font());
    // Names and comments come from any client: never read as markup.
    value->setTextFormat(Qt::PlainText);
    // Apart from a long title.
    value->setContentsMargins(SPACE_LEFT() / 2, 0, 0, 0);
    layout->addWidget(title, 100);
    layout->addWidget(value, 100);
    return button;
}

// Writes to the label that createButton() put last in the row's layout. A missing button, layout
// or label is reported and the call has no other effect.
void ImageDataScreen::setValueText(int row, const QString &text) const
{
    QAbstractButton *button = m_scrollList->item(row);
    if (!button) {
        printCritical(SourceName, __LINE__, "button", " ");
        return;
    }
    QLayout *layout = button->layout();
    QLayoutItem *last = layout && layout->count() > 0 ? layout->itemAt(layout->count() - 1) : nullptr;
    auto *label = last ? qobject_cast<QLabel *>(last->widget()) : nullptr;
    if (!label) {
        printCritical(SourceName, __LINE__, "itemValue", " ");
        return;
    }
    label->setText(text);
}

void ImageDataScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    const QVariant data = params.value(QStringLiteral("data"));
    // Without a parameter of exactly this type the screen works on a default record instead of
    // failing.
    m_data = data.metaType() == QMetaType::fromType<ImageData>() ? data.value<ImageData>() : ImageData();

    LanguageManager *language = LanguageManager::getInstance();
    const QString variant = PropertyDatabase::getInstance()->find(QStringLiteral("UI/variant")).value;
    QString patientTitle;
    // The variant decides both the title of the first row and the headline its record screen gets
    // later. Case is ignored, so "VET" and "vet" are the same; a value other than the two named
    // here falls to the patient wording.
    if (variant.compare(QLatin1String("Vet"), Qt::CaseInsensitive) == 0) {
        patientTitle = language->translateCommon("TXT_VET_PATIENT");
        m_patientHeadline = QStringLiteral("TXT_INFO_VET_SCANPROJECT_PATIENTDATA");
    } else if (variant.compare(QLatin1String("Ndt"), Qt::CaseInsensitive) == 0) {
        patientTitle = language->translateCommon("TXT_PROJECT");
        m_patientHeadline = QStringLiteral("TXT_INFO_NDT_SCANPROJECT_PROJECTDATA");
    } else {
        patientTitle = language->translateCommon("TXT_PATIENT");
        m_patientHeadline = QStringLiteral("TXT_INFO_SCANPROJECT_PATIENTDATA");
    }

    // The buttons are added in the order of the Row enum, since hideItem(), item() and the click
    // handler all address them by that number. A new row needs its place in the enum and here
    // alike.
    auto *group = new QButtonGroup(m_scrollList);
    group->addButton(createButton(patientTitle, QStringLiteral("ButtonPatient")));
    group->addButton(createButton(tr("Objekt"), QStringLiteral("ButtonObject")));
    group->addButton(createButton(tr("Beschreibung"), QStringLiteral("ButtonDescription")));
    group->addButton(createButton(tr("Roentgenplatz"), QStringLiteral("ButtonXRayLocation")));
    group->addButton(createButton(tr("Roentgenparameter"), QStringLiteral("ButtonXRayParameters")));
    m_scrollList->setItems(group);

    bool patient = false;
    // The assignment inside the condition is intended: the loop ends at the first switch that is
    // on and leaves patient true.
    for (const char *key : PatientSwitches)
        if ((patient = switchOn(key)))
            break;
    if (!patient)
        m_scrollList->hideItem(RowPatient);
    // The station row needs its switch and at least one known location, as there would otherwise
    // be nothing to choose from.
    if (!switchOn("JobDescription/XRayStationEnabled") || ScannerXRayLocEditScreen::getLocations().isEmpty())
        m_scrollList->hideItem(RowStation);
    if (!switchOn("JobDescription/XRaySettingsEnabled"))
        m_scrollList->hideItem(RowParameters);

    // screenInit() may run more than once on the same object; the unique connection keeps one
    // click from calling the slot twice.
    connect(m_scrollList, &ScrollList::buttonClicked, this, qOverload<int>(&ImageDataScreen::buttonClicked),
            Qt::UniqueConnection);
    updateData(AllRows);
}

// Refreshes the value text of one row from m_data, or of rows 0 to 4 in turn for AllRows. Other
// numbers do nothing, which screenChildClosed() relies on when it passes -1 or KeyboardStep.
void ImageDataScreen::updateData(int row)
{
    if (row == AllRows) {
        for (int r = RowPatient; r < AllRows; ++r)
            updateData(r);
        return;
    }
    switch (row) {
    case RowPatient: {
        QString shown;
        // The first value that is not empty wins, in the order last name, first name, id. With an
        // empty last name and the first name "Rex" the row shows "Rex"; if all three are empty, it
        // is blank.
        for (const ImageDataValue *v : {&m_data.patientLastName, &m_data.patientFirstName, &m_data.patientId})
            if (!(shown = v->getRecord().value).isEmpty())
                break;
        setValueText(row, shown);
        break;
    }
    case RowObject: {
        const QStringList ids = m_data.legacyObjectTypeId.getRecord().value.split(QLatin1Char(','), Qt::KeepEmptyParts);
        const bool none = hasNoObject(ids);
        qDebug() << "void ImageDataScreen::updateData(int)"
                 << "object: empty=" << none << ids.size() << ids.isEmpty() << ids;
        setValueText(row, none ? QString() : tr("selektiert"));
        break;
    }
    case RowDescription:
        setValueText(row, m_data.imageComments.getRecord().value);
        break;
    case RowStation:
        setValueText(row, m_data.xRayStationName.getRecord().value);
        break;
    case RowParameters:
        // The three values go into one arg() call, which replaces the places in a single pass, so
        // a "%2" inside a value is not taken for a place. Values 8, 60 and 100 give "8mA 60kV
        // 100ms".
        setValueText(row, QStringLiteral("%1mA %2kV %3ms")
                              .arg(m_data.xRayTubeCurrent.getRecord().value, m_data.kvp.getRecord().value,
                                   m_data.exposureTime.getRecord().value));
        break;
    default:
        break;
    }
}

// Pointers into m_data, so setting a value through them changes the record directly. The index in
// this list is the position that travels with the child screen: opening and closing must both use
// this same list in the same order.
QList<ImageDataValue *> ImageDataScreen::patientValues()
{
    return {&m_data.patientId,        &m_data.patientLastName, &m_data.patientFirstName,
            &m_data.patientBirthDate, &m_data.patientSex,      &m_data.pregnancyStatus};
}

QList<ImageDataValue *> ImageDataScreen::parameterValues()
{
    return {&m_data.xRayTubeCurrent, &m_data.kvp, &m_data.exposureTime, &m_data.doseProduct};
}

void ImageDataScreen::openRecords(const QString &headline, const QList<ImageDataValue *> &values,
                                  const QList<int> &positions)
{
    // The record screen leaves out what the user level does not see and
    // returns the others only: pass only those, so the k-th returned record
    // belongs to the k-th position.
    const int level = ScreenManager::getInstance()->getUserLevel();
    QList<GenericValueRecord> records;
    QVariantList shown;
    // With positions 0, 1 and 3, and value 1 above the user's level, two records are passed and
    // shown holds 0 and 3. takeRecords() then writes the second returned record to value 3.
    for (int position : positions) {
        const GenericValueRecord &record = values.at(position)->getRecord();
        if (record.visibility > level)
            continue;
        records.append(record);
        shown.append(position);
    }
    QVariantMap params;
    params.insert(QStringLiteral("screenheadline"), headline);
    params.insert(QStringLiteral("records"), QVariant::fromValue(records));
    params.insert(QStringLiteral("buttons"), QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonOk")});
    // takeRecords() looks for this key in the result, so the positions have to come back along
    // with the records.
    params.insert(PositionsKey, shown);
    openScreen(RecordScreen, params);
}

void ImageDataScreen::takeRecords(const QVariantMap &result, const QList<ImageDataValue *> &values)
{
    const QList<GenericValueRecord> records = recordsOf(result.value(QStringLiteral("records")));
    const QVariantList positions = result.value(PositionsKey).toList();
    // The pairing is by index alone, so with unequal counts a value could land in the wrong field.
    // A result with neither records nor positions passes as 0 and 0 and changes nothing.
    if (records.size() != positions.size()) {
        qWarning() << "screenChildClosed()" << records.size() << "records came back for" << positions.size()
                   << "values: nothing taken";
        return;
    }
    for (int k = 0; k < records.size(); ++k) {
        const int position = positions.at(k).toInt();
        if (position >= 0 && position < values.size())
            values.at(position)->setValue(records.at(k).value);
    }
}

void ImageDataScreen::buttonClicked(int row)
{
    // Set before a child opens, because screenChildClosed() has no other way to tell which row the
    // result belongs to.
    m_pendingChild = row;
    switch (row) {
    case RowPatient: {
        QList<int> positions;
        const QList<ImageDataValue *> values = patientValues();
        // The property named by each value's own enable key decides whether it is offered. Its
        // index in the full list is kept, not its rank among the enabled ones.
        for (int k = 0; k < values.size(); ++k)
            if (readsOn(PropertyDatabase::getInstance()->find(values.at(k)->getKeyEnable()).value))
                positions.append(k);
        openRecords(m_patientHeadline, values, positions);
        break;
    }
    case RowObject: {
        const QStringList ids = m_data.legacyObjectTypeId.getRecord().value.split(QLatin1Char(','), Qt::KeepEmptyParts);
        // The selection opens just when all ids now stored are enabled; otherwise the click opens
        // nothing.
        if (ScannerObjectSelectionManager::getInstance()->areAllEnabled(ids)) {
            QVariantMap params;
            params.insert(
                QStringLiteral("buttons"),
                QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonUp"), QStringLiteral("ButtonOk")});
            params.insert(QStringLiteral("objectIds"), ids);
            params.insert(QStringLiteral("gotoSelection"), true);
            openScreen(QStringLiteral("ScannerObjectSelectionScreen"), params);
        }
        break;
    }
    case RowDescription: {
        QVariantMap params;
        params.insert(QStringLiteral("importance"), 6);
        // Any client can write the comment: shown as it is, never as markup
        // or as a reference to a setting.
        params.insert(QStringLiteral("text"), MessageScreen::plain(m_data.imageComments.getRecord().value));
        params.insert(QStringLiteral("buttons"),
                      QStringList{QStringLiteral("ButtonOk"), QStringLiteral("ButtonEdit=") + tr("Bearbeiten")});
        openScreen(QStringLiteral("MessageScreen"), params);
        break;
    }
    case RowStation: {
        QStringList list;
        // Each entry is the name, an equals sign and the key: a location "Room 1" with key 3
        // becomes "Room 1=3". screenChildClosed() reads the returned value as that key.
        for (auto it = m_locations.constBegin(); it != m_locations.constEnd(); ++it)
            list.append(it.value().getName() + QLatin1Char('=') + QString::number(it.key()));
        QVariantMap params;
        params.insert(QStringLiteral("screenheadline"), QStringLiteral("TXT_INFO_SCANPROJECT_XRAYLOCATION"));
        params.insert(QStringLiteral("record"), QVariant::fromValue(m_data.xRayStationId.getRecord()));
        params.insert(QStringLiteral("list"), list);
        params.insert(QStringLiteral("buttons"),
                      QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonOk")});
        openScreen(QStringLiteral("GenericValueSelectScreen"), params);
        break;
    }
    case RowParameters:
        openRecords(QStringLiteral("TXT_INFO_SCANPROJECT_XRAY"), parameterValues(), {0, 1, 2, 3});
        break;
    default:
        printCritical(SourceName, __LINE__, "false", "row %d", row);
        m_pendingChild = -1;
        break;
    }
}

void ImageDataScreen::screenChildClosed(const QVariantMap &result)
{
    // Copied and cleared before the switch, since a case may open a further child and set
    // m_pendingChild again; clearing it afterwards would lose that step.
    const int pending = m_pendingChild;
    m_pendingChild = -1;
    const QString button = result.value(QStringLiteral("button")).toString();
    switch (pending) {
    case -1:
        break;
    case RowPatient:
        takeRecords(result, patientValues());
        break;
    case RowObject:
        // The result is taken for the two accepting buttons and from the selection screen itself.
        // Joining with commas is the reverse of the split used when the ids are read, so both must
        // keep the same separator.
        if ((button == QLatin1String("ButtonOk") || button == QLatin1String("ButtonBack")) &&
            result.value(QStringLiteral("screenname")).toString() == QLatin1String("ScannerObjectSelectionScreen"))
            m_data.legacyObjectTypeId.setValue(
                result.value(QStringLiteral("objectIds")).toStringList().join(QLatin1Char(',')));
        break;
    case RowDescription:
        if (button == QLatin1String("ButtonEdit")) {
            QVariantMap params;
            params.insert(QStringLiteral("record"), QVariant::fromValue(m_data.imageComments.getRecord()));
            params.insert(QStringLiteral("doNotSaveToDatabase"), true);
            openScreen(QStringLiteral("KeyboardInputScreen"), params);
            // The member was cleared above, so it has to be set again here for the keyboard's
            // result to reach the KeyboardStep case.
            m_pendingChild = KeyboardStep;
        }
        break;
    case RowStation:
        // An unchanged choice leaves the record alone. A changed one is taken if its key is in
        // m_locations, and id and name are then set together so that they keep describing the same
        // station.
        if (result.value(QStringLiteral("value")) != result.value(QStringLiteral("valueInit"))) {
            const int n = result.value(QStringLiteral("value")).toString().toInt();
            const auto station = m_locations.constFind(n);
            if (station != m_locations.constEnd()) {
                m_data.xRayStationId.setValue(QString::number(n));
                m_data.xRayStationName.setValue(station.value().getName());
            }
        }
        break;
    case RowParameters:
        takeRecords(result, parameterValues());
        break;
    case KeyboardStep:
        if (result.value(QStringLiteral("ok")).toBool())
            m_data.imageComments.setValue(recordFromVariant(result.value(QStringLiteral("record"))).value);
        // Whether or not the text was accepted, the user returns to the message with the current
        // comment. This sets m_pendingChild to RowDescription, and the row's text is refreshed
        // when that message closes, as updateData() below ignores KeyboardStep.
        buttonClicked(RowDescription);
        break;
    default:
        printCritical(SourceName, __LINE__, "false", "pending %d", pending);
        break;
    }
    updateData(pending);
}

// Handles the menu bar. An id other than "ButtonOk" closes the screen with just the button's name,
// so the caller gets no "data" and the edits are dropped with m_data.
void ImageDataScreen::buttonClicked(const QString &id)
{
    QVariantMap result;
    if (id == QLatin1String("ButtonOk")) {
        auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
        const auto uuid = static_cast<unsigned int>(m_data.getUuid());
        // A missing command connector counts as a failed write, with -1 as its code.
        const int rc = command ? command->setImageMetaData(uuid, m_data) : -1;
        if (rc != 0) {
            // What the scanner lacks is never returned as stored: the user
            // may try again or leave with "ButtonAbort".
            qWarning() << "buttonClicked() the image data of image" << uuid << "were not stored:" << rc;
            // After a failed write the cached entry is dropped, and the return below skips
            // closeScreen(), so m_data keeps the edits for another try.
            ScannerImageCache::getInstance()->invalidate(uuid);
            MessageScreen::open(tr("Die Bilddaten konnten nicht im Scanner gespeichert werden."), 4,
                                QStringLiteral("ButtonOk"));
            return;
        }
        // The cache gets the record just stored, the same one that is returned to the caller.
        ScannerImageCache::getInstance()->update(uuid, m_data);
        result.insert(QStringLiteral("data"), QVariant::fromValue(m_data));
    }
    result.insert(QStringLiteral("button"), id);
    closeScreen(result);
}

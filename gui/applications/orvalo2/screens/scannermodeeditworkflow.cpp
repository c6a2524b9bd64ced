/*
 * Leads a copy of a scan mode through its parameter groups, one record page at a time. screenInit
 * takes the copy and the rights, nextScreen turns the group at ixGroup into records, and
 * screenChildClosed writes the returned values into the copy before the button moves ixGroup or
 * closes the walk. Records and parameters are matched by position alone, so recordsOf and
 * writeBack must see the same parameter list for a page.
 */
#include "scannermodeeditworkflow.h"

#include <QCoreApplication>
#include <QDebug>

#include "guialarmobserver.h"
#include "languagemanager.h"
#include "scannermodemanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerModeEditWorkflow)

namespace {

const char *const SourceName = "ScannerModeEditWorkflow";
const QString RecordScreen = QStringLiteral("GenericValueRecordScreen");
const QString MessageScreenName = QStringLiteral("MessageScreen");
const QString ModeNameKey = QStringLiteral("ModeName");
const QString ModeNameLocale = QStringLiteral("ModeName_locale");
const QString Boolean = QStringLiteral("boolean");
// Free text: the mode list text reads a value only up to ";", and a line
// break would end it.
const QString FreeText = QStringLiteral("[^;\\r\\n]*");

// A lookup that comes back unchanged counts as untranslated, and the bare key is shown instead of
// the prefixed one.
QString translate(const QString &key)
{
    const QString lookup = QStringLiteral("TXT_MODES_") + key;
    const QString t = LanguageManager::getInstance()->translateCommon(lookup);
    return t == lookup ? key : t;
}

// The first entry with the key wins. A missing key and a stored empty value both give an empty
// string, so callers cannot tell them apart.
QString storedValue(const ScanMode &mode, const QString &key)
{
    for (const auto &entry : mode.values)
        if (entry.first == key)
            return entry.second;
    return QString();
}

// The buttons of a page: Back off on the first, Forward off on the last.
QString pageButtons(bool first, bool last, bool readOnly)
{
    QStringList buttons = {QStringLiteral("ButtonAbort")};
    if (!readOnly)
        buttons.append(QStringLiteral("ButtonSave"));
    buttons.append(first ? QStringLiteral("!ButtonBack") : QStringLiteral("ButtonBack"));
    buttons.append(last ? QStringLiteral("!ButtonForward") : QStringLiteral("ButtonForward"));
    // The "!" marks a button as off. A walk with a single group is first and last at once and
    // gives "ButtonAbort,ButtonSave,!ButtonBack,!ButtonForward".
    return buttons.join(QLatin1Char(','));
}

} // namespace

ScannerModeEditWorkflow::ScannerModeEditWorkflow(QWidget *parent) : OperativeScreen(parent)
{
    setMarker(QStringLiteral("breadcrumb"), true);
}

QString ScannerModeEditWorkflow::getScreenHeadline() const
{
    return QString();
}

void ScannerModeEditWorkflow::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // A missing or foreign value gives a default ScanMode. The walk changes only this copy; the
    // caller gets it back through "ButtonSave".
    mode = params.value(QStringLiteral("mode")).value<ScanMode>();
    readOnly = params.value(QStringLiteral("readOnly")).toBool();
    // Read only when present: toInt() of a missing value would be 0 and replace the default 3, so
    // that no level from 0 up would count as restricted.
    if (params.contains(QStringLiteral("userMinForHidden")))
        userMinForHidden = params.value(QStringLiteral("userMinForHidden")).toInt();
    userLevel = ScreenManager::getInstance()->getUserLevel();
    const ScannerModeManager *store = ScannerModeManager::getInstance();
    // groupParams makes the same comparison. Both must choose the same set of groups, or ixGroup
    // would count in one set and read from the other.
    numOfGroups = userLevel < userMinForHidden ? store->getNumOfVisibleGroups() : store->getNumOfGroups();
    // No page is opened here; the walk ends when screenChildClosed receives the answer to the
    // message.
    if (numOfGroups == 0) {
        openScreen(MessageScreenName,
                   {{QStringLiteral("text"), tr("Die Modusbeschreibung konnte nicht gelesen werden.")},
                    {QStringLiteral("importance"), 5},
                    {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}});
        return;
    }
    nextScreen();
}

// Asked afresh when a page opens and again when its values return, so ixGroup must still be that
// page's index at the second call.
QList<ModeParam> ScannerModeEditWorkflow::groupParams() const
{
    const ScannerModeManager *store = ScannerModeManager::getInstance();
    return userLevel < userMinForHidden ? store->getParamsOfVisibleGroup(ixGroup) : store->getParamsOfGroup(ixGroup);
}

// Appends exactly one record per parameter, also for kinds it does not know, because writeBack
// finds the parameter of record i at position i.
QList<GenericValueRecord> ScannerModeEditWorkflow::recordsOf(const QList<ModeParam> &params, const ScanMode &mode)
{
    QList<GenericValueRecord> records;
    for (const ModeParam &p : params) {
        GenericValueRecord r;
        if (p.name == ModeNameKey) {
            r.label =
                QCoreApplication::translate("ScannerModeEditWorkflow", "%1 (englisch)").arg(translate(ModeNameKey));
            r.value = storedValue(mode, ModeNameKey);
            r.announcement = ZQUi::Textstring;
            r.pattern = QStringLiteral("[0-9a-zA-Z. ]*");
            r.initAnnouncement();
        } else if (p.name == ModeNameLocale) {
            r.label = translate(ModeNameKey);
            // "ModeName_locale" is only a placeholder name: writeBack stores the text under a key
            // with the language code, so storedValue with p.name would not find it.
            r.value = mode.getNameLanguage(QString());
            r.announcement = ZQUi::Textstring;
            r.pattern = FreeText;
            r.initAnnouncement();
        } else {
            r.label = translate(p.name);
            r.value = storedValue(mode, p.name);
            r.unit = p.unitValue;
            if (p.hasRange) {
                r.minVal = QString::number(p.rangeMin);
                r.maxVal = QString::number(p.rangeMax);
            }
            // Tested before the number types, so an integer or double with a value set becomes a
            // choice. Items read "label=value", and an entry without a value uses its name: with
            // untranslated names, ("Low", "1") and ("High", "") give "Low=1,High=High".
            if (!p.valueSet.isEmpty() && p.type != Boolean) {
                QStringList items;
                for (const auto &entry : p.valueSet)
                    items.append(translate(entry.first) + QLatin1Char('=') +
                                 (entry.second.isEmpty() ? entry.first : entry.second));
                r.announcement = ZQUi::ValueSpinBox;
                r.pattern = GenericValueRecord::SelectionPrefix + items.join(QLatin1Char(','));
            } else if (p.type == QLatin1String("double")) {
                r.announcement = ZQUi::Value;
                r.pattern = QStringLiteral("[0-9.]*");
            } else if (p.type == QLatin1String("integer")) {
                r.announcement = ZQUi::Value;
                r.pattern = QStringLiteral("[0-9]*");
            } else if (p.type == Boolean) {
                r.announcement = ZQUi::Value;
                r.pattern = QStringLiteral("[0-1]");
                // The page edits a boolean as 0 or 1, while the mode stores the text from the
                // value set. With the stored texts "off" and "on", a stored "on" is found at index
                // 1 and shown as "1"; writeBack turns it back. A value that matches no entry is
                // shown as stored.
                for (int j = 0; j < p.valueSet.size(); ++j)
                    if (p.valueSet.at(j).second == r.value) {
                        r.value = j == 0 ? QStringLiteral("0") : QStringLiteral("1");
                        break;
                    }
            } else {
                r.announcement = ZQUi::Textstring;
                r.pattern = FreeText;
            }
            r.initAnnouncement();
            // Goes by the type alone, so a choice among integers gets number type 1 too. A boolean
            // keeps the record's own default.
            if (p.type == QLatin1String("string"))
                r.numberType = 0;
            else if (p.type == QLatin1String("double"))
                r.numberType = 2;
            else if (p.type == QLatin1String("integer"))
                r.numberType = 1;
        }
        records.append(r);
    }
    return records;
}

// With unequal counts the pairing by position is lost, so the mismatch is logged and the mode
// stays untouched.
void ScannerModeEditWorkflow::writeBack(const QList<GenericValueRecord> &records, const QList<ModeParam> &params,
                                        ScanMode &mode)
{
    if (records.size() != params.size()) {
        printCritical(SourceName, __LINE__, "records.size() == params.size()", " ");
        return;
    }
    for (int i = 0; i < records.size(); ++i) {
        const QString &v = records.at(i).value;
        const ModeParam &p = params.at(i);
        if (p.name == ModeNameLocale) {
            // The first two letters of the locale name are the language: "de_DE" gives the key
            // "ModeName_de". Names in other languages keep their own entries.
            const QString key = QStringLiteral("ModeName_") + LanguageManager::getInstance()->locale().name().left(2);
            qDebug() << Q_FUNC_INFO << "ModeName_locale: " << key;
            // A boolean without a value set has no texts to map to, so its 0 or 1 is stored as it
            // is.
            mode.setValue(key, v);
        } else if (p.valueSet.isEmpty() || p.type != Boolean) {
            mode.setValue(p.name, v);
        } else {
            bool ok = false;
            // The number is an index into the value set: with "off" and "on", "1" stores "on".
            // Text that is no number, also an empty one, counts as 0 and stores the first entry.
            int k = v.toInt(&ok, 10);
            if (!ok)
                k = 0;
            // An index outside the value set keeps the stored value.
            if (k < 0 || k >= p.valueSet.size())
                continue;
            qDebug() << "Setting bool value for" << p.name << "to" << p.valueSet.at(k).second;
            mode.setValue(p.name, p.valueSet.at(k).second);
        }
    }
}

void ScannerModeEditWorkflow::nextScreen()
{
    if (ixGroup >= numOfGroups)
        return;
    const QList<ModeParam> params = groupParams();
    QString headline;
    if (!params.isEmpty()) {
        // Only the last part of a dotted group name is shown: "A.B.Tube" gives "Tube", and a name
        // without dots stays whole.
        headline = params.first().group.section(QLatin1Char('.'), -1);
        if (headline.startsWith(QLatin1String("notnamedgroup")))
            headline.clear();
    }
    // The page gets the values from the working copy, so entries made earlier in the walk show
    // again when the user returns to a group.
    openScreen(RecordScreen,
               {{QStringLiteral("records"), QVariant::fromValue(recordsOf(params, mode))},
                {QStringLiteral("readOnly"), readOnly},
                {QStringLiteral("buttons"), pageButtons(ixGroup == 0, ixGroup == numOfGroups - 1, readOnly)},
                {QStringLiteral("screenheadline"), translate(headline)}});
}

void ScannerModeEditWorkflow::screenChildClosed(const QVariantMap &result)
{
    const QString child = result.value(QStringLiteral("screenname")).toString();
    // Must run before the button is handled, since groupParams still needs the index of the page
    // just closed. It runs for every button, so Back and Forward keep the entries; Abort drops
    // them together with the copy.
    if (child == RecordScreen)
        writeBack(result.value(QStringLiteral("records")).value<QList<GenericValueRecord>>(), groupParams(), mode);
    if (child == MessageScreenName) {
        // The notice of a walk without groups: any answer ends it.
        closeScreen(QVariantMap());
        return;
    }
    const QString button = result.value(QStringLiteral("button")).toString();
    if (button == QLatin1String("ButtonAbort") || button == QLatin1String("ButtonOk")) {
        closeScreen(QVariantMap());
    } else if (button == QLatin1String("ButtonSave")) {
        closeScreen({{QStringLiteral("ok"), true}, {QStringLiteral("mode"), QVariant::fromValue(mode)}});
    } else if (button == QLatin1String("ButtonBack")) {
        // At either end the index stays put and the same page opens again, so ixGroup never leaves
        // the range 0 to numOfGroups - 1.
        if (ixGroup > 0)
            --ixGroup;
        else
            printCritical(SourceName, __LINE__, "ixGroup > 0", " ");
        nextScreen();
    } else if (button == QLatin1String("ButtonForward")) {
        if (ixGroup < numOfGroups - 1)
            ++ixGroup;
        else
            printCritical(SourceName, __LINE__, "ixGroup < numOfGroups-1", " ");
        nextScreen();
    }
}

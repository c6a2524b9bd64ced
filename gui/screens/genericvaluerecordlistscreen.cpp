/*
 * Shows property values and passed records as a two-column table and returns them with the changes
 * made in the editor screen. screenInit() gathers the rows in m_records, keeps a copy in m_start
 * and lets init() fill the widget. The edit button sends m_records to the editor, and
 * screenChildClosed() merges the answer back and refills the widget. On OK the rows are compared
 * with m_start to find the changed ones. Both the merge and the comparison pair their rows through
 * partnerOf().
 */
#include "genericvaluerecordlistscreen.h"

#include <QDebug>

#include "contentrealm.h"
#include "languagemanager.h"
#include "menubar.h"
#include "namevaluelistwidget.h"
#include "propertydatabase.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "valuerow.h"

REGISTER_SCREEN(GenericValueRecordListScreen)

namespace {

const QString EditorScreen = QStringLiteral("GenericValueRecordScreen");

// The list's rectangle in the 480x272 design (screen type 1 its own),
// scaled once.
const QRect &GEO_FRAME()
{
    // A local static is set at the first call, so the geometry manager is not asked while the
    // program's static objects are still being built.
    static const QRect value = (*ScreenGeometryManager::getInstance())(
        ScreenGeometryManager::getInstance()->screenType() == SCREEN_640x480 ? QRect(53, 15, 374, 135)
                                                                             : QRect(53, 5, 374, 175),
        false);
    return value;
}

// A parameter as its text read as a decimal integer (0 when it is none).
int numberOf(const QVariant &value)
{
    // The value goes through its text, so a boolean true gives 0 as well: its text is "true",
    // which is no number.
    return value.toString().toInt();
}

QVariant listVariant(const QList<GenericValueRecord> &records)
{
    return QVariant::fromValue(records);
}

} // namespace

GenericValueRecordListScreen::GenericValueRecordListScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("GenericValueRecordListScreen"));
}

void GenericValueRecordListScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    m_labelsHidden = false;
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const int level = ScreenManager::getInstance()->getUserLevel();

    QStringList keys;
    bool editable = false;
    bool indexed = false;
    // The map is sorted by name, so "groups" is handled before "keys" whatever order the caller
    // used. Records are appended at once, while the key rows wait until after the loop; that puts
    // the records first and makes "indexed" known before the first label is built.
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        const QString &name = it.key();
        if (name == QLatin1String("groups")) {
            if (it.value().metaType().id() == QMetaType::QStringList ||
                it.value().metaType().id() == QMetaType::QVariantList)
                for (const QString &group : it.value().toStringList())
                    keys.append(db->allKeys(group));
        } else if (name == QLatin1String("keys")) {
            // toStringList() would turn a plain string into a list of one entry; the type check
            // makes such a parameter add no row.
            if (it.value().metaType().id() != QMetaType::QStringList &&
                it.value().metaType().id() != QMetaType::QVariantList)
                continue;
            for (const QString &entry : it.value().toStringList()) {
                const QStringList parts = entry.split(QLatin1Char('?'));
                // For "a?b" the row "a" is added when b holds "1", and dropped when b holds "0" or
                // a text that is no integer.
                if (parts.size() == 1)
                    keys.append(entry);
                else if (db->find(parts.at(1)).value.toInt() != 0)
                    keys.append(parts.at(0));
            }
        } else if (name == QLatin1String("records")) {
            m_records.append(recordsFromVariant(it.value()));
        } else if (name == QLatin1String("useredit")) {
            editable = level >= numberOf(it.value());
        } else if (name == QLatin1String("indexed")) {
            if (numberOf(it.value()) > 0) {
                indexed = true;
                qDebug() << Q_FUNC_INFO << "Using indexed labels";
            }
        } else if (name == QLatin1String("nolabels")) {
            if (numberOf(it.value()) > 0) {
                m_labelsHidden = true;
                qDebug() << Q_FUNC_INFO << "Labels will be hidden";
            }
        }
    }

    LanguageManager *lm = LanguageManager::getInstance();
    // The number counts key rows only, after the dropped ones are gone: with two passed records,
    // the first key row still gets 1, and there are no gaps.
    for (int j = 0; j < keys.size(); ++j) {
        GenericValueRecord record = db->find(keys.at(j));
        if (indexed) {
            QString label = record.label;
            if (label.startsWith(QLatin1String("TXT_")))
                label = lm->translateCommon(label);
            record.label = label + QLatin1Char(' ') + QString::number(j + 1);
        } else {
            QString text = record.label;
            if (ScreenManager::replaceDB(text)) {
                const QString key = QStringLiteral("TXT_") + text;
                QString t = lm->translateCommon(key);
                // A translation equal to its key is taken as missing, and the text without the
                // prefix is tried instead.
                if (t == key)
                    t = lm->translateCommon(text);
                record.label = t;
            }
        }
        m_records.append(record);
    }
    if (m_records.isEmpty())
        qDebug() << "There should be at least one value in valuesInfo";

    const int labelSize = (*ScreenGeometryManager::getInstance())(FontSize(1));
    const int valueSize = (*ScreenGeometryManager::getInstance())(FontSize(7));
    const int align = Qt::AlignLeft | Qt::AlignVCenter;
    // The label column remains even when labels are hidden, because init() gives each row two
    // cells and only empties the first.
    const QList<ColData> columns = m_labelsHidden ? QList<ColData>{{align, 15, labelSize}, {align, 70, valueSize}}
                                                  : QList<ColData>{{align, 35, labelSize}, {align, 65, valueSize}};
    m_list = new NameValueListWidget(columns, centralArea);
    m_list->setGeometry(GEO_FRAME());
    const int maxEntries = params.value(QStringLiteral("maxEntries")).toInt();
    if (maxEntries > 0)
        m_list->setMaxEntries(maxEntries);
    m_list->show();

    // The start values have to be copied before the editor can change m_records; the OK button
    // compares against them.
    m_start = m_records;
    init();

    QList<MenuEntry> buttons{MenuEntry(QStringLiteral("ButtonOk"), tr("Ok"), QString())};
    if (editable)
        buttons.append(MenuEntry(QStringLiteral("ButtonEdit"), tr("Bearbeiten"), QString()));
    menuBar->setButtons(buttons);
    connect(menuBar, qOverload<const QString &>(&AutoConnectableBar::buttonClicked), this,
            &GenericValueRecordListScreen::buttonClicked, Qt::UniqueConnection);
}

void GenericValueRecordListScreen::init()
{
    QList<NameValue> rows;
    for (const GenericValueRecord &r : m_records) {
        QString value = r.value;
        // The mask has a fixed length, so it does not tell how long the value is, and an empty
        // value stays visibly empty. Only the shown text is masked: m_records keeps the real value
        // for the comparison and the result.
        if (r.confidential && !value.isEmpty())
            value = QStringLiteral("*****");
        rows.append(NameValue{{m_labelsHidden ? QString() : r.label, value}});
    }
    if (m_list)
        m_list->setList(rows);
}

int GenericValueRecordListScreen::partnerOf(const QList<GenericValueRecord> &to, int row,
                                            const QList<GenericValueRecord> &from)
{
    const int id = to.at(row).id;
    if (id != -1) {
        for (int i = 0; i < from.size(); ++i)
            if (from.at(i).id == id)
                return i;
        return -1;
    }
    // Counts the rows without id before this one, then steps over as many in the other list. With
    // ids 7, -1, 9, -1 and row 3, place is 1; in a list with ids -1, 7, -1 the first -1 uses it up
    // and index 2 is returned. The id test must stand first, so that rows with an id do not count
    // down.
    int place = 0;
    for (int i = 0; i < row; ++i)
        place += to.at(i).id == -1;
    for (int i = 0; i < from.size(); ++i)
        if (from.at(i).id == -1 && place-- == 0)
            return i;
    return -1;
}

void GenericValueRecordListScreen::buttonClicked(const QString &id)
{
    if (id == QLatin1String("ButtonOk")) {
        QList<GenericValueRecord> changed;
        for (int i = 0; i < m_records.size(); ++i) {
            const int start = partnerOf(m_records, i, m_start);
            // A row without a partner in the start list counts as changed.
            if (start < 0 || m_start.at(start).value != m_records.at(i).value)
                changed.append(m_records.at(i));
        }
        closeScreen({{QStringLiteral("records"), listVariant(m_records)},
                     {QStringLiteral("changedRecords"), listVariant(changed)},
                     {QStringLiteral("button"), id}});
    } else if (id == QLatin1String("ButtonEdit")) {
        // The editor stores accepted changes in the property database itself; this screen only
        // takes the records back.
        openScreen(EditorScreen, {{QStringLiteral("records"), listVariant(m_records)},
                                  {QStringLiteral("buttons"),
                                   QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonOk")}}});
    }
}

void GenericValueRecordListScreen::screenChildClosed(const QVariantMap &result)
{
    if (result.value(QStringLiteral("screenname")).toString() != EditorScreen)
        return;
    const QList<GenericValueRecord> answer = recordsFromVariant(result.value(QStringLiteral("records")));
    for (int i = 0; i < m_records.size(); ++i) {
        // The answer may hold fewer rows than were sent, so the index alone would not do. With an
        // empty answer no row finds a partner and all keep their values. A partner has the same
        // id, or none either, so the pairing with m_start still holds afterwards.
        const int from = partnerOf(m_records, i, answer);
        if (from >= 0)
            m_records[i] = answer.at(from);
    }
    init();
}

/*
 * Plays scripted cases against the keyboard input screen, one per turn of the event loop. Control
 * passes along a chain: screenInit() starts the property connector, its initDone signal leads to
 * propertiesLoaded(), which loads the cases, and runCase() opens a screen and taps its keys. The
 * closing of that screen arrives in screenChildClosed(), which schedules runCase() again until the
 * cases run out and finish() shuts down. The members m_next, m_caseName and m_caseKey carry the
 * current case from one callback to the next.
 */
#include "keyboardtestscreen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "abstractconnector.h"
#include "fileconnector.h"
#include "fileinclude.h"
#include "keyboard.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(KeyboardTestScreen)

namespace {

const QString UnitTestPrefix = QStringLiteral("-unittest=");

// The first file of "-unittest=".
QString stepFile()
{
    // "-unittest=a.json,b.json" gives "a.json": the 10 characters of the prefix go first, then
    // section() keeps what stands before the first comma. Without the argument the result is a
    // null string.
    const QStringList args = QCoreApplication::arguments();
    for (const QString &arg : args)
        if (arg.startsWith(UnitTestPrefix))
            return arg.mid(UnitTestPrefix.size()).section(QLatin1Char(','), 0, 0);
    return QString();
}

// Replaces just the fields the JSON object names, so the rest keep what the database supplied. The
// JSON types matter: a number given for a text field such as "minVal" becomes an empty string, and
// a quoted number given for "numberType" becomes 0.
void overlay(GenericValueRecord &record, const QJsonObject &fields)
{
    if (fields.contains(QLatin1String("value")))
        record.value = fields.value(QLatin1String("value")).toString();
    if (fields.contains(QLatin1String("announcement")))
        record.announcement = ZQUi::Announcement(fields.value(QLatin1String("announcement")).toInt());
    if (fields.contains(QLatin1String("numberType")))
        record.numberType = fields.value(QLatin1String("numberType")).toInt();
    if (fields.contains(QLatin1String("modifier")))
        record.modifier = ZQUi::Modifier(fields.value(QLatin1String("modifier")).toInt());
    if (fields.contains(QLatin1String("confidential")))
        record.confidential = fields.value(QLatin1String("confidential")).toBool();
    // Each pair joins a JSON name to the address of the record's member, so the assignment below
    // writes straight into the caller's record.
    for (const auto &text : {std::make_pair("label", &record.label), std::make_pair("unit", &record.unit),
                             std::make_pair("pattern", &record.pattern), std::make_pair("format", &record.format),
                             std::make_pair("minVal", &record.minVal), std::make_pair("maxVal", &record.maxVal)})
        if (fields.contains(QLatin1String(text.first)))
            *text.second = fields.value(QLatin1String(text.first)).toString();
}

} // namespace

KeyboardTestScreen::KeyboardTestScreen(QWidget *parent) : BaseInitScreen(parent) {}

void KeyboardTestScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    m_connector = new FileConnector(nullptr, false);
    m_connector->connectionString = QStringLiteral("prop.ini,prop_user.ini");
    m_connector->setWriteable(true);
    AbstractConnector::appendConnector(QStringLiteral("PropConnector"), m_connector);
    // Connected before start(), so that the signal cannot be missed.
    connect(m_connector, &AbstractConnector::initDone, this, &KeyboardTestScreen::propertiesLoaded);
    m_connector->start();
}

// The outcome of loading is only logged; the cases run either way.
void KeyboardTestScreen::propertiesLoaded(bool succeeded)
{
    qDebug() << "KeyboardTest properties loaded" << succeeded;
    bool ok = false;
    const QByteArray steps = FileInclude::read(stepFile(), &ok);
    // Malformed JSON or a missing "cases" ends up as an empty array, and runCase() then goes
    // straight to finish().
    m_cases = QJsonDocument::fromJson(steps).object().value(QLatin1String("cases")).toArray();
    qDebug() << "KeyboardTest cases" << m_cases.size() << "from" << stepFile();
    QTimer::singleShot(0, this, &KeyboardTestScreen::runCase);
}

void KeyboardTestScreen::runCase()
{
    if (m_next >= m_cases.size()) {
        QTimer::singleShot(0, this, &KeyboardTestScreen::finish);
        return;
    }
    // m_next moves on before the case runs, so from here it is the one-based number of the case:
    // the first case is element 0 and passes 1 as "buttonNr".
    const QJsonObject c = m_cases.at(m_next++).toObject();
    m_caseName = c.value(QLatin1String("name")).toString();
    m_caseKey = c.value(QLatin1String("key")).toString();
    GenericValueRecord record;
    if (!m_caseKey.isEmpty())
        record = PropertyDatabase::getInstance()->find(m_caseKey);
    // Overlaid after the lookup so that the step file wins over the database.
    overlay(record, c.value(QLatin1String("record")).toObject());

    QVariantMap params = c.value(QLatin1String("params")).toObject().toVariantMap();
    // Inserted after the case's own parameters, so a "record" or "buttonNr" given there is
    // overwritten.
    params.insert(QStringLiteral("record"), QVariant::fromValue(record));
    params.insert(QStringLiteral("buttonNr"), m_next);
    BaseScreen *screen = openScreen(QStringLiteral("KeyboardInputScreen"), params);
    if (!screen) {
        qCritical() << "KeyboardTest" << m_caseName << "could not open the keyboard input screen";
        QTimer::singleShot(0, this, &KeyboardTestScreen::runCase);
        return;
    }
    Keyboard *keyboard = screen->findChild<Keyboard *>();
    QLineEdit *field = screen->findChild<QLineEdit *>();
    QWidget *frame = screen->findChild<QWidget *>(QStringLiteral("frameEdit"));
    QLabel *label = frame ? frame->findChild<QLabel *>() : nullptr;
    auto *clear = screen->findChild<QAbstractButton *>(QStringLiteral("ButtonClear"));
    // A secret is not written to the log.
    auto fieldText = [field, &record] {
        // Evaluated at each call, so it shows the field's text at that moment.
        return record.confidential ? QStringLiteral("<secret>") : QLatin1Char('[') + field->text() + QLatin1Char(']');
    };
    if (!keyboard || !field || !clear || !label) {
        qCritical() << "KeyboardTest" << m_caseName << "the screen lacks its keyboard, field, label or clear button";
        return;
    }
    qDebug().noquote() << "KeyboardTest" << m_caseName << "opened" << screen->metaObject()->className() << "label"
                       << QLatin1Char('[') + label->text() + QLatin1Char(']') << "field" << fieldText() << "echo"
                       << int(field->echoMode()) << "upr" << (keyboard->state() & 1);
    const QJsonArray taps = c.value(QLatin1String("taps")).toArray();
    // The next case starts from screenChildClosed(), so the taps have to end with a key that
    // closes the screen.
    for (const QJsonValue &tap : taps) {
        // The screen is gone once the keyboard's OK or abort key closed it.
        if (screen->isHidden())
            break;
        // Empty for a numeric tap, which is why the number is tested by its JSON type first.
        const QString text = tap.toString();
        if (tap.isDouble()) {
            QAbstractButton *key = keyboard->key(tap.toInt());
            if (!key) {
                qCritical() << "KeyboardTest" << m_caseName << "no key" << tap.toInt();
                continue;
            }
            QTest::mouseClick(key, Qt::LeftButton);
        } else if (text == QLatin1String("clear")) {
            QTest::mouseClick(clear, Qt::LeftButton);
        } else if (text.startsWith(QLatin1String("shot:"))) {
            // "shot:a.png" saves to "a.png". A picture leaves the field unchanged, so the log line
            // is skipped.
            screen->grab().save(text.mid(5));
            continue;
        }
        // The click just made may have closed the screen; its result is then logged by
        // screenChildClosed() instead.
        if (screen->isHidden())
            break;
        qDebug().noquote() << "KeyboardTest" << m_caseName << "field" << fieldText() << "upr" << (keyboard->state() & 1)
                           << "backspace" << (keyboard->key(103) && keyboard->key(103)->isEnabled());
    }
}

void KeyboardTestScreen::screenChildClosed(const QVariantMap &result)
{
    BaseInitScreen::screenChildClosed(result);
    // A result without "record" yields a default record, so the log also states whether one was
    // present.
    const GenericValueRecord record = result.value(QStringLiteral("record")).value<GenericValueRecord>();
    // Looked up afresh, to set what the database now holds beside what the screen returned.
    const QString stored = m_caseKey.isEmpty() ? QStringLiteral("<no key>")
                                               : PropertyDatabase::getInstance()->find(m_caseKey).value;
    qDebug().noquote() << "KeyboardTest" << m_caseName << "result screenname"
                       << result.value(QStringLiteral("screenname")).toString() << "ok"
                       << result.value(QStringLiteral("ok")).toBool() << "buttonNr"
                       << result.value(QStringLiteral("buttonNr")).toInt() << "record"
                       << result.contains(QStringLiteral("record")) << "value [" + record.value + "]"
                       << "database [" + stored + "]";
    // Deferred so that this callback returns before the next screen opens.
    QTimer::singleShot(0, this, &KeyboardTestScreen::runCase);
}

void KeyboardTestScreen::finish()
{
    // The database announces its changes through the event loop; once they
    // reached the connector's thread, stopping it writes them.
    QCoreApplication::sendPostedEvents();
    // Unregistered before the delete, so the name no longer leads to the connector once it is
    // destroyed.
    AbstractConnector::removeConnector(QStringLiteral("PropConnector"));
    delete m_connector;
    m_connector = nullptr;
    qDebug() << "KeyboardTest done";
    // Comes last, after the connector is gone. The true reports the end of the run; how the cases
    // went stands in the log.
    emit initDone(true);
}

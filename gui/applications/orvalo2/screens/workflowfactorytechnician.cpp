/*
 * Asks whether a unit was replaced and, on a yes, sends the controller action that resets its
 * counters. The table of units serves both halves: screenInit finds the entry by its action number
 * and opens the question under the entry's name, and screenChildClosed finds the entry again by
 * that name. Nothing is kept in the object between the two. Both methods end with either the
 * question open or this screen closed.
 */
#include "workflowfactorytechnician.h"

#include <QDebug>

#include "dcpvrocommand.h"
#include "messagescreen.h"
#include "screenmanager.h"

REGISTER_SCREEN(WorkflowFactoryTechnician)

namespace {

struct Unit {
    int action;           // the controller's service action
    const char *question; // "action" of the question
    const char *module;   // the module's name in the log
    const char *text;     // the question, translated in the language in force
};

// Action numbers and question names must be unique, as each is used to look up an entry. The macro
// only marks a text for translation; tr() in screenInit translates it, so the context given here
// must be the class name.
const Unit Units[] = {
    {601, "QuestionTransport", "TRANSPORT",
     QT_TRANSLATE_NOOP(
         "WorkflowFactoryTechnician",
         "Alle Zählerwerte für die Transporteinheit werden auf 0 gesetzt. Wurde eine neue Transporteinheit "
         "in das Gerät eingebaut?")},
    {602, "QuestionEraser", "ERASER",
     QT_TRANSLATE_NOOP(
         "WorkflowFactoryTechnician",
         "Alle Zählerwerte für die Löscheinheit werden auf 0 gesetzt. Wurde eine neue Löscheinheit in das "
         "Gerät eingebaut?")},
    {603, "QuestionEntry", "ENTRY",
     QT_TRANSLATE_NOOP("WorkflowFactoryTechnician",
                       "Alle Zählerwerte für den Platteneinzug werden auf 0 gesetzt. Wurde "
                       "ein neuer Platteneinzug in das Gerät eingebaut?")},
};

const char *const Signature = "virtual void WorkflowFactoryTechnician::screenChildClosed(const QVariantMap&)";

} // namespace

WorkflowFactoryTechnician::WorkflowFactoryTechnician(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("WorkflowFactoryTechnician"));
}

void WorkflowFactoryTechnician::screenInit(const QVariantMap &params)
{
    OperativeScreen::screenInit(params);
    // A missing or non-numeric parameter becomes 0, which matches no unit and leads to the close
    // below.
    const int action = params.value(QStringLiteral("action")).toInt();
    for (const Unit &unit : Units) {
        if (unit.action != action)
            continue;
        openScreen(QStringLiteral("MessageScreen"),
                   {{QStringLiteral("text"), tr(unit.text)},
                    {QStringLiteral("importance"), 4},
                    {QStringLiteral("action"), QString::fromLatin1(unit.question)},
                    {QStringLiteral("buttons"), QStringLiteral("ButtonNo,ButtonYes")}});
        // Leaves the screen open under its question; going on would close it before the answer
        // arrives.
        return;
    }
    // Nothing to repair: no screen of its own to stay on.
    qDebug().noquote() << Q_FUNC_INFO << "unknown action" << params.value(QStringLiteral("action")).toString();
    closeScreen(QVariantMap());
}

void WorkflowFactoryTechnician::screenChildClosed(const QVariantMap &result)
{
    const QString screen = result.value(QStringLiteral("screenname")).toString();
    const QString question = result.value(QStringLiteral("action")).toString();
    const QString button = result.value(QStringLiteral("button")).toString();
    qDebug().noquote() << Signature << screen << question << button;
    const Unit *chosen = nullptr;
    // Only a yes from the message screen selects a unit: "QuestionEraser" with "ButtonYes" leads
    // to action 602. A no, another screen or an unknown name leaves the pointer null, and the
    // screen closes without sending anything.
    if (screen == QLatin1String("MessageScreen") && button == QLatin1String("ButtonYes"))
        for (const Unit &unit : Units)
            if (question == QLatin1String(unit.question))
                chosen = &unit;
    if (!chosen) {
        qDebug().noquote() << Signature << "action oder screenname unbekannt!";
        closeScreen(QVariantMap());
        return;
    }
    qDebug().noquote() << Signature << "reset all counters for modul" << chosen->module;
    // The result is kept in a local, since the screen closes before the outcome is told. What
    // follows the close uses that local and static functions, no members.
    const int rc = Scanner()->performAction(chosen->action);
    closeScreen(QVariantMap());
    // Told either way, as the resets of the service menu are.
    if (rc != 0)
        MessageScreen::open(tr("Die Zaehler konnten nicht zurueckgesetzt werden."), AM::IMPORTANCE(5),
                            QStringLiteral(",,ButtonOk"));
    else
        MessageScreen::open(tr("Die Zählerwerte wurden auf 0 gesetzt."), AM::IMPORTANCE(6),
                            QStringLiteral(",,ButtonOk"));
}

/*
 * Lets the user move the scanner's transport by hand and asks the scanner to recover when the
 * screen is left with the back button. Backward runs only while its button is held, forward and
 * stop act on a click. reverseRunning records a backward run that has not been stopped yet, and
 * screenDeinit ends it. Once deinitDone is set, the transport handlers send nothing more.
 */
#include "scannerproblemsolvescreen.h"

#include <QDebug>

#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "hbuttongroupwidget.h"
#include "icontextbutton.h"
#include "infofield.h"
#include "menubar.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScannerProblemSolveScreen)

namespace {

const int ActionRecover = 101;
const int ActionTransportStop = 200;
const int ActionTransportForward = 201;
const int ActionTransportBackward = 202;
const int VisibleButtons = 5;

struct TransportButton {
    const char *name;
    const char *picture;
};

// The order is fixed by the code below: createButtons wires entry 0 for press and release, and
// buttonPressed takes 1 as forward and 2 as stop.
const TransportButton TransportButtons[] = {
    {"TXT_TRANSPORT_BACKWARD", "TRANSPORT_BACKWARD"},
    {"TXT_TRANSPORT_FORWARD", "TRANSPORT_FORWARD"},
    {"TXT_TRANSPORT_STOP", "TRANSPORT_STOP"},
};

} // namespace

ScannerProblemSolveScreen::ScannerProblemSolveScreen(QWidget *parent) : OperativeScreen(parent)
{
    centralArea->setGeometry((*geometryManager)(AREA_INFO_CONTENT));
    infoArea->hide();

    QList<MenuEntry> entries{MenuEntry(QStringLiteral("ButtonBack"), tr("Zurueck"), QString())};
    menuBar->setButtons(entries);

    // Has to exist before createButtons, which otherwise reports the missing group and adds
    // nothing.
    buttonGroupWidget = new HButtonGroupWidget(centralArea, VisibleButtons);
    buttonGroupWidget->move((*geometryManager)(QPoint(0, 50)));
    buttonGroupWidget->resize(centralArea->size());
    createButtons();
    connect(buttonGroupWidget, qOverload<int>(&HButtonGroupWidget::buttonClicked), this,
            &ScannerProblemSolveScreen::buttonPressed);
    recoverOnBack = true;
}

void ScannerProblemSolveScreen::createButtons()
{
    if (!buttonGroupWidget) {
        printCritical("applications/orvalo2/ScannerProblemSolveScreen", __LINE__, "buttonGroupWidget",
                      "no button group");
        return;
    }
    for (const TransportButton &b : TransportButtons) {
        auto *button = new IconTextButton(buttonGroupWidget, true);
        button->setObjectName(QLatin1String(b.name));
        const QString picture = QStringLiteral("buttons:") + QLatin1String(b.picture);
        // The first entry yields "buttons:TRANSPORT_BACKWARD.PNG" and
        // "buttons:TRANSPORT_BACKWARD_PRESSED.PNG".
        const QIcon icon = buttonIcon(picture + QStringLiteral(".PNG"), picture + QStringLiteral("_PRESSED.PNG"));
        button->setIcon(icon);
        // actualSize never exceeds the size asked for, so the large bound lets the picture keep
        // its own size.
        button->setIconSize(icon.actualSize(QSize(1000, 1000)));
        // The loop variable is a reference, so comparing addresses picks out the first entry.
        if (&b == &TransportButtons[0]) {
            connect(button, &QAbstractButton::pressed, this, &ScannerProblemSolveScreen::on_ButtonTransport_pressed);
            connect(button, &QAbstractButton::released, this, &ScannerProblemSolveScreen::on_ButtonTransport_released);
        }
        buttonGroupWidget->addButton(button);
    }
}

void ScannerProblemSolveScreen::on_ButtonTransport_pressed()
{
    qDebug() << Q_FUNC_INFO << "on_ButtonTransport_pressed";
    if (deinitDone)
        return;
    reverseRunning = true;
    Scanner()->performAction(ActionTransportBackward);
}

void ScannerProblemSolveScreen::on_ButtonTransport_released()
{
    qDebug() << Q_FUNC_INFO << "on_ButtonTransport_released";
    if (deinitDone)
        return;
    reverseRunning = false;
    Scanner()->performAction(ActionTransportStop);
}

void ScannerProblemSolveScreen::buttonPressed(int id)
{
    if (deinitDone)
        return;
    // Id 0 is left out on purpose of the click handling: the press and release handlers already
    // drive backward.
    if (id == 1)
        Scanner()->performAction(ActionTransportForward);
    else if (id == 2)
        Scanner()->performAction(ActionTransportStop);
}

void ScannerProblemSolveScreen::on_ButtonBack_clicked()
{
    const QVariantMap result{{QStringLiteral("button"), QStringLiteral("ButtonBack")}};
    if (recoverOnBack) {
        // Cleared before the action is sent, so a second tap on the button does not ask for
        // recovery again.
        recoverOnBack = false;
        Scanner()->performAction(ActionRecover);
    }
    closeScreen(result);
}

void ScannerProblemSolveScreen::screenDeinit()
{
    // If the screen closes while the button is still held, a later release is ignored because of
    // deinitDone, so the stop has to be sent here.
    if (reverseRunning) {
        reverseRunning = false;
        qDebug() << Q_FUNC_INFO << "closed while the transport runs backwards: stop";
        Scanner()->performAction(ActionTransportStop);
    }
    // Set before the base class tears down, so that a release arriving during that time sends no
    // action.
    deinitDone = true;
    OperativeScreen::screenDeinit();
}

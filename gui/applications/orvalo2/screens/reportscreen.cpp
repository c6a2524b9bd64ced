/*
 * Fetches the controller's report text when the screen opens, shows it in a text view and, on
 * request, writes the same text to a numbered file on the controller. screenInit fills the member
 * string that both the view and the export use, so the two agree for as long as the screen is
 * open.
 */
#include "reportscreen.h"

#include <QAbstractButton>
#include <QDebug>

#include "contentrealm.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "infofield.h"
#include "menubar.h"
#include "messagescreen.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"
#include "statusbar.h"
#include "texteditwidget.h"

REGISTER_SCREEN(ReportScreen)

namespace {

// The view's distance from every edge of the content area (pixels, the
// same on every screen type).
const int Margin = 10;

const QString ExportId = QStringLiteral("ButtonExport");

} // namespace

int ReportScreen::REPORT_COUNT()
{
    // The count moves on before it is returned, so the first call gives 1 and the call after 9
    // gives 1 again. A number is used up even if its export then fails.
    static int count = 0;
    if (++count > 9)
        count = 1;
    return count;
}

ReportScreen::ReportScreen(QWidget *parent) : OperativeScreen(parent)
{
    setObjectName(QStringLiteral("ReportScreen"));
    // The info line at the very top, the report below it.
    const QRect status = statusBar->geometry();
    statusBar->hide();
    QRect content = centralArea->geometry();
    // Both old rectangles are read before either widget moves: the content grows up to the info
    // line's former top, and only then does the info line take the hidden status bar's place.
    content.setTop(infoArea->geometry().top());
    centralArea->setGeometry(content);
    infoArea->setGeometry(status);
}

void ReportScreen::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    Scanner()->Report(m_report);

    QList<MenuEntry> entries{MenuEntry(ExportId, tr("Exportieren"), QString()),
                             MenuEntry(QString(), QString(), QString()), MenuEntry(QString(), QString(), QString()),
                             MenuEntry(QString(), QString(), QString()),
                             MenuEntry(QStringLiteral("ButtonExit"), tr("OK"), QString())};
    menuBar->setButtons(entries);

    m_view = new TextEditWidget(centralArea);
    m_view->setObjectName(QStringLiteral("report"));
    // QRect's corner points are inclusive, hence the extra 1: a content width of 400 puts the
    // right edge at 389 and leaves pixels 390 to 399, the 10 of the margin.
    m_view->setGeometry(
        QRect(QPoint(Margin, Margin), QPoint(centralArea->width() - 1 - Margin, centralArea->height() - 1 - Margin)));
    m_view->setFont(QFont(font().family(), (*geometryManager)(FontSize(0))));
    m_view->setText(m_report);
}

void ReportScreen::on_ButtonExport_clicked()
{
    const QString name = QStringLiteral("/opt/log/vro.report.00") + QString::number(REPORT_COUNT());
    const int rc = Scanner()->setFileFromBuffer(m_report.toLatin1(), name);
    if (rc != 0) {
        qDebug() << "ReportScreen: the export to" << name << "failed with" << rc;
        MessageScreen::open(tr("Der Bericht konnte nicht exportiert werden."), AM::IMPORTANCE(5),
                            QStringLiteral(",,,,ButtonOk"));
        return;
    }
    QAbstractButton *button = menuBar->button(ExportId);
    if (!button) {
        printCritical(__FILE__, __LINE__, "button", "no export button");
        return;
    }
    button->setEnabled(false);
}

void ReportScreen::on_ButtonExit_clicked()
{
    closeScreen(QVariantMap());
}

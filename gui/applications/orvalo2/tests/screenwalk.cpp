#include "screenwalk.h"

#include <cmath>
#include <thread>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDebug>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>

#include "abstractconnector.h"
#include "genericvaluerecord.h"
#include "menumanager.h"
#include "networkconnector.h"
#include "paintedtext.h"
#include "propertydatabase.h"
#include "scannerobjectselectionmanager.h"
#include "screengeometrymanager.h"
#include "screenmanager.h"

REGISTER_SCREEN(ScreenWalkScreen)

namespace {

QString setting(const char *key)
{
    return PropertyDatabase::getInstance()->find(QString::fromLatin1(key)).value;
}

// The screen string of a menu's row and the row's text as the headline, as
// a tap on the row opens it.
struct RowAction {
    QString screen;
    QVariantMap params;
};

RowAction menuAction(const char *menu, int row)
{
    const MenuInfo *info = MenuManager::getInstance()->menu(QString::fromLatin1(menu));
    if (!info || row >= info->entries.size())
        return RowAction();
    const MenuInfoEntry &entry = info->entries.at(row);
    return RowAction{entry.action, {{QStringLiteral("screenheadline"), entry.txt}}};
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One text the user sees: its widget, its text and where the text lies on
// the screen (the part its ancestors let show).
struct ShownText {
    QWidget *widget;
    QString text;
    QRect area;    // the text's rectangle on the screen
    QRect visible; // the widget's rectangle as far as its ancestors show it
};

// The widget's rectangle in the screen as far as every ancestor up to the
// screen shows it.
QRect visibleRect(QWidget *w, QWidget *screen)
{
    QRect r(w->mapTo(screen, QPoint(0, 0)), w->size());
    for (QWidget *p = w->parentWidget(); p && p != screen; p = p->parentWidget())
        r &= QRect(p->mapTo(screen, QPoint(0, 0)), p->size());
    return r & screen->rect();
}

bool shownOnScreen(QWidget *w, QWidget *screen)
{
    for (QWidget *p = w; p && p != screen; p = p->parentWidget())
        if (!p->isVisible() || p->isHidden())
            return false;
    return true;
}

QSize textSize(const QFontMetrics &fm, const QString &text, bool rich)
{
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(QFont());
        doc.setHtml(text);
        doc.setDocumentMargin(0);
        return QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, fm.horizontalAdvance(line));
    // The glyphs' own height: a line fits where its letters do.
    int glyphs = 0;
    for (const QString &line : lines)
        glyphs = std::max(glyphs, fm.tightBoundingRect(line).height());
    return QSize(width, glyphs + (int(lines.size()) - 1) * fm.lineSpacing());
}

class Checker {
public:
    Checker(const char *step, QWidget *screen, const QImage &picture)
        : m_step(QString::fromLatin1(step)), m_screen(screen), m_picture(picture)
    {}

    // Touch targets and text sizes too.
    void checkSizes()
    {
        const ScreenGeometryManager *geo = ScreenGeometryManager::getInstance();
        m_smallestTarget = geo->smallestTouchSide();
        QFont label = geo->font();
        label.setPointSize((*geo)(FontSize(1)));
        m_smallestText = QFontInfo(label).pixelSize();
    }

    int run()
    {
        const QList<QWidget *> widgets = m_screen->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!shownOnScreen(w, m_screen))
                continue;
            if (auto *label = qobject_cast<QLabel *>(w))
                checkLabel(label);
            else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                checkButton(button);
                checkTarget(button);
                if (m_smallestText > 0)
                    checkNamed(button);
            }
        }
        if (m_smallestText > 0)
            addPaintedTexts();
        for (int i = 0; i < m_texts.size(); ++i)
            for (int j = i + 1; j < m_texts.size(); ++j)
                checkOverlap(m_texts.at(i), m_texts.at(j));
        for (const ShownText &t : std::as_const(m_texts))
            checkContrast(t);
        return int(m_texts.size());
    }

private:
    void fault(const ShownText &t, const QString &what)
    {
        qDebug().noquote() << "walk fault" << m_step + QLatin1Char(':') << t.widget->metaObject()->className()
                           << t.widget->objectName() << '"' + t.text + '"' << what;
    }

    void add(QWidget *w, const QString &text, const QRect &inWidget, bool fits, const QSize &need = QSize())
    {
        ShownText t{w, text, QRect(w->mapTo(m_screen, inWidget.topLeft()), inWidget.size()), visibleRect(w, m_screen)};
        if (t.visible.isEmpty())
            return;
        if (text.startsWith(QLatin1String("TXT_")))
            fault(t, QStringLiteral("shows a translation key"));
        if (!fits)
            fault(t, QStringLiteral("is cut: needs %1x%2 in %3")
                         .arg(need.width())
                         .arg(need.height())
                         .arg(rectText(inWidget)));
        else if (!t.visible.adjusted(-1, -1, 1, 1).contains(t.area))
            fault(t, QStringLiteral("is cut by its frame: %1 shows of %2").arg(rectText(t.visible), rectText(t.area)));
        t.area &= t.visible;
        if (m_smallestText > 0 && QFontInfo(w->font()).pixelSize() < m_smallestText)
            fault(t, QStringLiteral("is %1 px high, below the smallest label's %2 px")
                         .arg(QFontInfo(w->font()).pixelSize())
                         .arg(m_smallestText));
        m_texts.append(t);
    }

    // The controls whose picture is their meaning: the page arrows of the
    // lists and rows, the keyboard's keys, the arrows of sliders and value
    // fields, an input field's clear cross, the browser's image, and check
    // boxes (named by the label beside them).
    static bool glyphControl(QAbstractButton *button)
    {
        // A check box: checkable, with a text beside it among its siblings
        // (above or below within its height, on its row within three times
        // its width).
        if (button->isCheckable() && button->parentWidget()) {
            const int w = button->width();
            const int h = button->height();
            const QRect g = button->geometry();
            const QRect near = g.adjusted(0, -h, 0, h).united(g.adjusted(-3 * w, 0, 3 * w, 0));
            for (QLabel *label : button->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
                if (label->isVisible() && !label->text().trimmed().isEmpty() && near.intersects(label->geometry()))
                    return true;
        }
        for (QWidget *w = button->parentWidget(); w; w = w->parentWidget())
            for (const char *control :
                 {"ScrollBar", "Keyboard", "Slider", "HButtonGroupWidget", "NameValueListWidget", "DataInputField"})
                if (w->inherits(control))
                    return true;
        // The page arrows of screens, the clear cross of an input field, the
        // browser's image (its own picture).
        for (const char *kind : {"barUp", "barDown", "leftArrow", "rightArrow", "ArrowLeft", "ArrowRight",
                                 "ButtonPageLeft", "ButtonPageRight", "ButtonClear", "ButtonProcessing"})
            if (button->objectName() == QLatin1String(kind))
                return true;
        return false;
    }

    // A button tells what it does: by its text, by a text of its own labels
    // (the rows of the lists), or, a button that shows only a picture, by
    // its accessible name unless it is a control whose picture is its
    // meaning (glyphControl). A button that shows nothing of this is blank.
    void checkNamed(QAbstractButton *button)
    {
        if (visibleRect(button, m_screen).isEmpty() || !button->text().trimmed().isEmpty())
            return;
        bool picture = !button->icon().isNull();
        for (QLabel *label : button->findChildren<QLabel *>()) {
            if (!shownOnScreen(label, m_screen))
                continue;
            if (!label->text().trimmed().isEmpty())
                return;
            picture = picture || !label->pixmap().isNull();
        }
        if (picture && (!button->accessibleName().trimmed().isEmpty() || glyphControl(button)))
            return;
        qDebug().noquote() << "walk fault" << m_step + QLatin1Char(':') << button->metaObject()->className()
                           << button->objectName()
                           << (picture ? QStringLiteral("shows a picture without a name")
                                       : QStringLiteral("has no label"));
    }

    // The texts that widgets paint themselves, told while the screen is
    // painted once more: judged for size, overlap and contrast as labels.
    void addPaintedTexts()
    {
        QList<paintedtext::Text> painted;
        paintedtext::setListener([&painted](const paintedtext::Text &t) { painted.append(t); });
        QImage scratch(m_screen->size(), QImage::Format_ARGB32);
        m_screen->render(&scratch);
        paintedtext::setListener({});
        for (const paintedtext::Text &p : std::as_const(painted)) {
            auto *w = const_cast<QWidget *>(p.widget);
            if (!w || (w != m_screen && !m_screen->isAncestorOf(w)) || !shownOnScreen(w, m_screen))
                continue;
            ShownText t{w, p.text, QRect(w->mapTo(m_screen, p.area.topLeft()), p.area.size()),
                        visibleRect(w, m_screen)};
            t.area &= t.visible;
            if (t.area.isEmpty())
                continue;
            if (p.pixelSize < m_smallestText)
                fault(t, QStringLiteral("is painted %1 px high, below the smallest label's %2 px")
                             .arg(p.pixelSize)
                             .arg(m_smallestText));
            m_texts.append(t);
        }
    }

    // A button smaller than the layout's smallest is hard to hit with a
    // finger; no button shows a checkerboard.
    void checkTarget(QAbstractButton *button)
    {
        const QRect r = visibleRect(button, m_screen);
        if (m_smallestTarget <= 0 || r.isEmpty())
            return;
        if (r.width() < m_smallestTarget || r.height() < m_smallestTarget)
            qDebug().noquote() << "walk fault" << m_step + QLatin1Char(':') << button->metaObject()->className()
                               << button->objectName() << '"' + button->text() + '"'
                               << QStringLiteral("is a touch target of %1x%2, below the smallest button's %3 px")
                                      .arg(r.width())
                                      .arg(r.height())
                                      .arg(m_smallestTarget);
        // The browser's image button shows the plate itself, whose noise may
        // alternate pixel by pixel anywhere: it is no style's fill.
        if (button->objectName() == QLatin1String("ButtonProcessing"))
            return;
        if (const int cells = checkerCells(r & m_picture.rect()); cells >= 4)
            qDebug().noquote() << "walk fault" << m_step + QLatin1Char(':') << button->metaObject()->className()
                               << button->objectName() << '"' + button->text() + '"'
                               << QStringLiteral("shows a checkerboard (at %1 places)").arg(cells);
    }

    // The style's dithered fill (a checked bevel that is not sunken, a
    // transparent background): places where two colours alternate pixel by
    // pixel over 3x3 pixels, which neither pictures nor text draw. The
    // dither may show only in the narrow rim around a button's picture.
    int checkerCells(const QRect &r) const
    {
        int cells = 0;
        for (int y = r.top(); y + 2 <= r.bottom(); ++y)
            for (int x = r.left(); x + 2 <= r.right(); ++x) {
                const QRgb a = m_picture.pixel(x, y);
                const QRgb b = m_picture.pixel(x + 1, y);
                bool checker = a != b;
                for (int dy = 0; checker && dy < 3; ++dy)
                    for (int dx = 0; checker && dx < 3; ++dx)
                        checker = m_picture.pixel(x + dx, y + dy) == ((dx + dy) % 2 ? b : a);
                cells += checker;
            }
        return cells;
    }

    void checkLabel(QLabel *label)
    {
        const QString text = label->text();
        if (text.trimmed().isEmpty() || !label->pixmap().isNull())
            return;
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        const QRect cr = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                        -label->margin());
        const QFontMetrics fm(label->font());
        QSize need = textSize(fm, text, rich);
        bool fits = true;
        if (label->wordWrap()) {
            const QRect wrapped = fm.boundingRect(cr, int(label->alignment()) | Qt::TextWordWrap, text);
            need = QSize(std::min(cr.width(), wrapped.width()), wrapped.height());
            fits = wrapped.height() <= cr.height() + 2;
        } else {
            const bool elided = text.contains(QChar(0x2026));
            fits = (elided || need.width() <= cr.width() + 1) && need.height() <= cr.height() + 2;
        }
        const QSize shown(std::min(need.width(), cr.width()), std::min(need.height(), cr.height()));
        const QRect area = QStyle::alignedRect(label->layoutDirection(), label->alignment(), shown, cr);
        add(label, text, area, fits, need);
    }

    void checkButton(QAbstractButton *button)
    {
        const QString text = button->text();
        if (text.trimmed().isEmpty())
            return;
        const QFontMetrics fm(button->font());
        const QSize need = textSize(fm, text, false);
        QRect cr = button->rect();
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const bool iconText = qstrcmp(button->metaObject()->className(), "IconTextButton") == 0;
        int iconWidth = 0;
        if (qobject_cast<QCheckBox *>(button)) {
            cr = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        } else if (qobject_cast<QRadioButton *>(button)) {
            cr = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        } else if (qobject_cast<QPushButton *>(button)) {
            cr = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (!button->icon().isNull() && !iconText)
                iconWidth = button->icon().actualSize(button->iconSize()).width() + 4;
        }
        const bool elided = text.contains(QChar(0x2026));
        const bool fits = (elided || need.width() + iconWidth <= cr.width() + 1) && need.height() <= cr.height() + 2;
        // Where in the contents the text lies depends on the style (rows
        // align left, bar buttons centre): the whole contents are its place.
        add(button, text, cr, fits, QSize(need.width() + iconWidth, need.height()));
    }

    void checkOverlap(const ShownText &a, const ShownText &b)
    {
        if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
            return;
        const QRect both = a.area & b.area;
        if (both.width() > 2 && both.height() > 2)
            fault(a, QStringLiteral("overlaps %1 \"%2\" at %3").arg(b.widget->objectName(), b.text, rectText(both)));
    }

    // The background is the commonest colour under the text; the text's own
    // colour is the one that differs most from it.
    void checkContrast(const ShownText &t)
    {
        const QRect r = t.area & m_picture.rect();
        if (r.isEmpty())
            return;
        QHash<QRgb, int> counts;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++counts[m_picture.pixel(x, y) | 0xff000000u];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        }
        double best = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            best = std::max(best, contrast(background, it.key()));
        if (best < 4.5)
            fault(t, QStringLiteral("has a contrast of %1:1 on #%2")
                         .arg(best, 0, 'f', 2)
                         .arg(background & 0xffffffu, 6, 16, QLatin1Char('0')));
    }

    QString m_step;
    QWidget *m_screen;
    QImage m_picture;
    QList<ShownText> m_texts;
    int m_smallestTarget = 0;
    int m_smallestText = 0;
};

// The object selection over the tree named by "gui/ObjectSelection", loaded
// first (the walk's start screen loads nothing).
template <class Open> BaseScreen *openObjects(const Open &open, QVariantMap params)
{
    ScannerObjectSelectionManager::getInstance()->loadObjects(
        PropertyDatabase::getInstance()->find(QStringLiteral("gui/ObjectSelection")).value);
    params.insert(QStringLiteral("buttons"),
                  QStringList{QStringLiteral("ButtonAbort"), QStringLiteral("ButtonUp"), QStringLiteral("ButtonOk")});
    return open(QStringLiteral("ScannerObjectSelectionScreen"), params);
}

} // namespace

int checkScreenTexts(const char *step, QWidget *screen, const QImage &picture, bool targets)
{
    Checker checker(step, screen, picture);
    if (targets)
        checker.checkSizes();
    return checker.run();
}

ScreenWalkScreen::ScreenWalkScreen(QWidget *parent) : BaseInitScreen(parent) {}

void ScreenWalkScreen::screenInit(const QVariantMap &params)
{
    BaseInitScreen::screenInit(params);
    QTimer::singleShot(0, this, &ScreenWalkScreen::start);
}

void ScreenWalkScreen::start()
{
    auto open = [this](const QString &screen, const QVariantMap &params = QVariantMap()) {
        return openScreen(screen, params);
    };
    auto tap = [this](const char *menu, int row) {
        const RowAction action = menuAction(menu, row);
        return openScreen(action.screen, action.params);
    };
    auto record = [](const char *key) {
        return QVariant::fromValue(PropertyDatabase::getInstance()->find(QString::fromLatin1(key)));
    };
    m_steps = {
        {"main",
         [open] {
             return open(QStringLiteral("ScanServiceMenu"),
                         {{QStringLiteral("screenmarkers"), QStringLiteral("home")}});
         }},
        {"settings", [tap] { return tap("ScanServiceMenu", 0); }},
        {"network", [tap] { return tap("SettingsMenu", 0); }},
        {"keyboard",
         [open, record] {
             return open(QStringLiteral("KeyboardInputScreen"), {{QStringLiteral("record"), record("device/name")},
                                                                 {QStringLiteral("doNotSaveToDatabase"), true}});
         }},
        {"language", [tap] { return tap("SettingsMenu", 3); }},
        {"datetime", [tap] { return tap("SettingsMenu", 4); }},
        {"optimes", [tap] { return tap("SettingsMenu", 5); }},
        {"optimes_list", [open] { return open(QStringLiteral("OperatingTimeOwerSetter")); }},
        {"optimes_new", [open] { return open(QStringLiteral("OperatingTimeConfigScreen")); }},
        {"help", [tap] { return tap("ScanServiceMenu", 3); }},
        {"events", [tap] { return tap("ScanServiceMenu", 1); }},
        {"events_filter",
         [open] {
             return open(QStringLiteral("EventFilterSelectScreen"), {{QStringLiteral("filter"), 15}});
         }},
        {"service", [open] { return open(QStringLiteral("ServiceMenu")); }},
        {"calibration", [tap] { return tap("DisplayMenu", 1); }},
        {"performance", [tap] { return tap("ServiceMenu", 1); }},
        // The X-ray stations of the settings menu and the sample object
        // tree in its three presentations.
        {"xraylocations", [tap] { return tap("SettingsMenu", 6); }},
        {"objects", [open] { return openObjects(open, {}); }},
        {"objects_intra",
         [open] {
             return openObjects(open, {{QStringLiteral("objectRef"), QStringLiteral("HEAD.INTRA")}});
         }},
        {"objects_quadrants",
         [open] {
             return openObjects(open, {{QStringLiteral("objectRef"), QStringLiteral("HEAD.JAWS")},
                                       {QStringLiteral("objectIds"), QStringList{QStringLiteral("HEAD.JAWS.2")}}});
         }},
    };

    AbstractConnector *connector = AbstractConnector::instance(QStringLiteral("PropConnector"));
    auto ready = [this](bool ok) {
        qDebug() << "walk PropConnector ready" << ok;
        emit initDone(ok);
        QTimer::singleShot(0, this, [this] { runStep(0); });
    };
    if (!connector) {
        ready(false);
        return;
    }
    if (PropertyDatabase::getInstance()->id(QStringLiteral("panelnetwork/address")) >= 0)
        ready(true);
    else
        connect(connector, &AbstractConnector::initDone, this, ready, Qt::SingleShotConnection);
}

void ScreenWalkScreen::runStep(size_t index)
{
    if (index >= m_steps.size()) {
        askSettingsPage();
        qDebug() << "walk done";
        ScreenManager::getInstance()->closeScreensToScreen(ScreenManager::getInstance()->getActiveScreen(), nullptr,
                                                           QVariantMap());
        return;
    }
    BaseScreen *screen = m_steps[index].open();
    if (!screen) {
        qDebug().noquote() << "walk fault" << QString::fromLatin1(m_steps[index].name) + QLatin1Char(':')
                           << "not opened";
        QTimer::singleShot(0, this, [this, index] { runStep(index + 1); });
        return;
    }
    // Two turns of the event loop let the layouts and the lists settle.
    QTimer::singleShot(0, this, [this, index] {
        QTimer::singleShot(0, this, [this, index] {
            ScreenManager *manager = ScreenManager::getInstance();
            look(index, manager->getTopMostScreen() ? manager->getTopMostScreen() : manager->getActiveScreen());
        });
    });
}

void ScreenWalkScreen::look(size_t index, BaseScreen *screen)
{
    const char *step = m_steps[index].name;
    QWidget *main = ScreenManager::getInstance()->mainWidget();
    const QImage picture = main->grab().toImage();
    const QString folder = setting("test/grabs");
    if (!folder.isEmpty())
        picture.save(folder + QStringLiteral("/walk_%1.png").arg(QString::fromLatin1(step)), "PNG");
    const QImage own = screen->mapTo(main, QPoint(0, 0)) == QPoint(0, 0)
                           ? picture
                           : picture.copy(QRect(screen->mapTo(main, QPoint(0, 0)), screen->size()));
    const int texts = Checker(step, screen, own).run();
    qDebug().noquote() << "walk screen" << step << screen->metaObject()->className() << "texts" << texts;

    ScreenManager *manager = ScreenManager::getInstance();
    if (manager->getTopMostScreen())
        manager->closeTopMostScreen();
    // Back to the walk screen: every screen above it closes.
    manager->closeScreensToScreen(manager->getActiveScreen(), this, QVariantMap());
    QTimer::singleShot(0, this, [this, index] { runStep(index + 1); });
}

void ScreenWalkScreen::askSettingsPage()
{
    auto *page = qobject_cast<NetworkConnector *>(AbstractConnector::instance(QStringLiteral("HttpMonitor")));
    if (!page) {
        qDebug() << "walk http: no settings page";
        return;
    }
    const QHostAddress address = page->listenAddress();
    const quint16 port = page->serverPort();
    // The page is served from the connector's thread; the client here waits
    // for its answer in a thread of its own.
    QByteArray answer;
    std::thread client([&] {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        if (!socket.waitForConnected(10000))
            return;
        socket.write("GET / HTTP/1.0\r\nHost: walk\r\n\r\n");
        socket.waitForBytesWritten(10000);
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        answer += socket.readAll();
    });
    client.join();
    const qsizetype title = answer.indexOf("<title>");
    qDebug().noquote() << "walk http" << address.toString() << port << "title"
                       << (title < 0
                               ? QString()
                               : QString::fromLatin1(answer.mid(title + 7, answer.indexOf("</title>") - title - 7)));
}

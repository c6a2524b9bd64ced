/*
 * Shows a headline or breadcrumb and, above it, an optional message with an icon. The constructor
 * builds the whole layout but leaves the message part hidden until setMessage() fills and shows
 * it. setText() and setBreadcrumb() write the same headline, so the later call wins; both put the
 * translation in the text and the untranslated keys in the object name.
 */
#include "infofield.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>

#include "languagemanager.h"
#include "screengeometrymanager.h"
#include "squeezelabel.h"
#include "styledbackground.h"

namespace {

// The design geometry of the 480x272 screen, scaled once on first use.
struct InfoGeometry {
    int MESSAGE_MARGIN_TOP;
    int MESSAGE_MARGIN_BOTTOM;
    int SPACE_SPACING;
    int SPACE_LEFT;
    int SPACE_RIGHT;
    QSize SIZE_MESSAGE;
};

const InfoGeometry &infoGeometry()
{
    static const InfoGeometry g = [] {
        const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
        // The vertical margins use the horizontal factor too.
        return InfoGeometry{geo.scaleX(6),  geo.scaleX(6),  geo.scaleX(20),
                            geo.scaleX(20), geo.scaleX(20), geo(QSize(350, 40))};
    }();
    return g;
}

// Joins the keys in the headline's object name as well as the visible texts.
const QString Separator = QStringLiteral(" > ");

} // namespace

InfoField::InfoField(QWidget *parent) : QWidget(parent)
{
    const ScreenGeometryManager &geo = *ScreenGeometryManager::getInstance();
    const InfoGeometry &g = infoGeometry();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Text"));
    QFont fieldFont = parent ? parent->font() : font();
    fieldFont.setPointSize(geo(FontSize(5)));
    // Set before the message font is made below, which takes its family from this font.
    setFont(fieldFont);

    headline = new SqueezeLabel(Qt::ElideLeft, this);
    headline->setAlignment(Qt::AlignBottom);
    icon = new QLabel(this);
    icon->setAlignment(Qt::AlignVCenter);
    messageBox = new QWidget(this);
    messageBox->setObjectName(QStringLiteral("infofield_msg"));
    messageBox->setFixedSize(g.SIZE_MESSAGE);
    messageLine1 = new SqueezeLabel(Qt::ElideRight, messageBox);
    // The fixed width applies at once, before any layout has run. setMessage() measures against
    // it, possibly while the box is still hidden.
    messageLine1->setFixedWidth(g.SIZE_MESSAGE.width());
    messageLine1->setAlignment(Qt::AlignVCenter);
    messageLine2 = new SqueezeLabel(Qt::ElideRight, messageBox);
    messageLine2->setAlignment(Qt::AlignVCenter);
    infoLine = new QLabel(this);
    infoLine->setObjectName(QStringLiteral("infoLine"));

    auto *messageLayout = new QVBoxLayout(messageBox);
    messageLayout->setContentsMargins(0, g.MESSAGE_MARGIN_TOP, 0, g.MESSAGE_MARGIN_BOTTOM);
    messageLayout->setSpacing(0);
    messageLayout->addWidget(messageLine1);
    messageLayout->addWidget(messageLine2);
    QFont messageFont(font().family());
    messageFont.setPointSize(geo(FontSize(4)));
    messageLine1->setFont(messageFont);
    messageLine2->setFont(messageFont);

    auto *fieldLayout = new QVBoxLayout(this);
    fieldLayout->setContentsMargins(0, 0, 0, 0);
    fieldLayout->setSpacing(0);
    auto *messageRow = new QHBoxLayout;
    messageRow->setSpacing(g.SPACE_SPACING);
    messageRow->setContentsMargins(g.SPACE_LEFT, 0, g.SPACE_RIGHT, 0);
    messageRow->addWidget(icon);
    messageRow->addWidget(messageBox);
    // Takes up the spare width, so icon and message stay together at the left.
    messageRow->addStretch(100);
    fieldLayout->addLayout(messageRow);
    fieldLayout->addWidget(infoLine);
    auto *headlineRow = new QHBoxLayout;
    headlineRow->setObjectName(QStringLiteral("breadcrumb"));
    headlineRow->setSpacing(0);
    headlineRow->setContentsMargins(g.SPACE_LEFT, 0, g.SPACE_RIGHT, 0);
    headlineRow->addWidget(headline);
    fieldLayout->addLayout(headlineRow);

    messageLine2->hide();
    infoLine->hide();
    messageBox->hide();
    icon->hide();
}

void InfoField::setText(const QString &key)
{
    headline->setText(LanguageManager::getInstance()->translateCommon(key));
    headline->setObjectName(key);
}

// Empty keys are left out, and so is a step whose translation equals the one shown before it, in
// the object name too. Texts A, A, B become "A > B", while A, B, A keeps all three since just
// neighbours are compared.
void InfoField::setBreadcrumb(const QStringList &headlines)
{
    LanguageManager *language = LanguageManager::getInstance();
    QString ids;
    QString texts;
    QString previous;
    for (qsizetype i = 0; i < headlines.size(); ++i) {
        const QString &item = headlines[i];
        if (item.isEmpty())
            continue;
        // A screen that opens its one value under its own name would
        // repeat it ("Helligkeit > Helligkeit"): one step is shown once.
        const QString text = language->translateCommon(item);
        if (!previous.isEmpty() && text == previous)
            continue;
        previous = text;
        if (i > 0) {
            ids += Separator;
            texts += Separator;
        }
        ids += item;
        texts += text;
    }
    headline->setObjectName(ids);
    headline->setText(texts);
}

// Adds word after word until the line no longer fits and splits before that word. If "one two"
// fits and "one two three" does not, split is 7: the first line gets "one two", the second
// "three".
void InfoField::setMessage(const QPixmap &pixmap, const QString &text)
{
    // Empty parts are kept so that the rebuilt line matches the start of the text character by
    // character, double spaces included; otherwise split would not be a valid position in it.
    const QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    const QFontMetrics metrics(messageLine1->font());
    const int room = messageLine1->width();
    qsizetype split = -1;
    QString line;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const qsizetype before = line.size();
        if (i > 0)
            line += QLatin1Char(' ');
        line += words[i];
        if (metrics.horizontalAdvance(line) >= room) {
            // A first word that is too wide cannot move down, so it stays whole on the first line
            // and the split comes after it.
            split = i == 0 ? words[0].size() : before;
            break;
        }
    }

    if (split < 0) {
        messageLine1->setText(text);
        // An earlier, longer message may have left the second line visible.
        messageLine2->hide();
    } else {
        messageLine1->setText(text.left(split));
        // Skips the space at the split. The rest goes on this line without another split, however
        // long it is.
        messageLine2->setText(text.mid(split + 1));
        messageLine2->show();
    }
    icon->setPixmap(pixmap);
    infoLine->show();
    messageBox->show();
    icon->show();
}

void InfoField::paintEvent(QPaintEvent *)
{
    // A subclass of QWidget with its own paintEvent() does not get a style sheet background drawn
    // by itself, so it is painted here.
    paintStyledBackground(this);
}

// The message screen "MessageScreen": one message or question with the
// buttons to answer it, over the info field and the content area. Parameters:
//   "alarm"       a GuiAlarmElement: its importance and its HTML text (then
//                 "importance" and "text" are not read),
//   "text"        the message; rich text when it looks like HTML (a tag or
//                 an entity such as "&amp;"), plain text otherwise,
//   "importance"  AM::IMPORTANCE as int: 3 fault, 4 warning, 5 notice,
//                 6 information (title, icon and coloured frame; none for
//                 any other value),
//   "buttons"     the button ids, a list or a comma-separated text, empty
//                 items keeping their place in the bar; a lone button
//                 always stands in the middle (third place); a bar with
//                 "ButtonYes" or "ButtonNo" makes an information a
//                 question, titled "Frage";
// any further parameter (such as "action") travels back to the opener
// unchanged. Every button closes the screen with {"button": id}.
// The scanner layouts (Orvalo2, PemoView) show no coloured frame.
//
// Texts in the translation context "MessageScreen". Event-loop thread only.
#pragma once

#include <QString>
#include <QVariantMap>

#include "alarmdescriptor.h"
#include "operativescreen.h"

class QFrame;
class QLabel;
class TextEditWidget;

class MessageScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit MessageScreen(QWidget *parent = nullptr);

    // Opens "MessageScreen" above the active screen with "importance",
    // "text" and "buttons" (split at "," with empty parts kept, so that an
    // empty part keeps its place in the bar), then every entry of params.
    // The opened screen, or null when the screen manager refused it.
    static BaseScreen *open(const QString &text, AM::IMPORTANCE importance, const QString &buttons,
                            const QVariantMap &params = QVariantMap());

    // Rich text that shows the text exactly as it is: the characters that
    // rich text reads as markup are escaped, and so is "$", so that no
    // "$prop(key)" reference in the text is replaced by a property's value
    // on its way through the screen manager.
    static QString plain(const QString &text);

    void screenInit(const QVariantMap &params) override;

    // Title, icon and frame colour of the importance.
    void setImportance(int importance);
    void setText(const QString &text);
    void showFrame(bool visible);

    QFrame *frame() const { return m_frame; }
    TextEditWidget *textArea() const { return m_text; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *titleLabel() const { return m_title; }

public slots:
    virtual void buttonClicked(const QString &id);

protected:
    // The scroll bar shows only while the text does not fit.
    void paintEvent(QPaintEvent *event) override;

    // A label on the content area in the screen's font family at the size.
    QLabel *newLabel(int fontSize, const QString &name = QString());

private:
    QFrame *m_frame = nullptr;
    TextEditWidget *m_text = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    bool m_question = false;
};

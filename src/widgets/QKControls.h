#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QTableWidget>
#include <QWidget>

class QPainter;
class QTimer;

namespace norvik {

enum TqkDrawStyle { dsXPStyle, dsOlderStyle, dsFlat };

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A list of equally sized glyph pictures, picked by index.
class ImageList {
public:
    explicit ImageList(QSize size = QSize(16, 16)) : m_size(size) {}
    QSize size() const { return m_size; }
    int width() const { return m_size.width(); }
    int height() const { return m_size.height(); }
    int count() const { return int(m_images.size()); }
    // Scaled to the list's size when it differs. Returns the new index.
    int add(const QPixmap &image);
    QPixmap image(int index) const;

private:
    QSize m_size;
    QList<QPixmap> m_images;
};

// A push button that draws itself: light gradient face and rounded dark-blue border in the XP style,
// an optional glyph, auto-repeat while held.
class TqkButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(bool Cancel READ cancel WRITE setCancel)
    Q_PROPERTY(QColor Colour READ colour WRITE setColour)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)
    Q_PROPERTY(int ImageIndex READ imageIndex WRITE setImageIndex)
    Q_PROPERTY(int Margin READ margin WRITE setMargin)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
    Q_PROPERTY(bool Repeater READ repeater WRITE setRepeater)
    Q_PROPERTY(bool ShowFocus READ showFocus WRITE setShowFocus)
    Q_PROPERTY(int Spacing READ spacing WRITE setSpacing)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
    Q_PROPERTY(bool Hover READ hover)
    Q_PROPERTY(bool Pressed READ pressed)
    Q_PROPERTY(bool ClickRunning READ clickRunning)

public:
    // The intervals of the repeat timer: first tick, then every tick after it.
    static constexpr int FirstRepeatMs = 400;
    static constexpr int NextRepeatMs = 50;

    explicit TqkButton(QWidget *parent = nullptr);
    ~TqkButton() override;

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool cancel() const { return m_cancel; }
    void setCancel(bool on);
    QColor colour() const { return m_colour; }
    void setColour(const QColor &colour);
    bool isDefault() const { return m_default; }
    void setDefault(bool on);
    TqkDrawStyle drawStyle() const { return m_drawStyle; }
    void setDrawStyle(TqkDrawStyle style);
    // Not owned; must outlive the button or be cleared first.
    const ImageList *imageList() const { return m_imageList; }
    void setImageList(const ImageList *list);
    int imageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    TButtonLayout glyphLayout() const { return m_layout; }
    void setGlyphLayout(TButtonLayout layout);
    int margin() const { return m_margin; }
    void setMargin(int margin);
    int modalResult() const { return m_modalResult; }
    void setModalResult(int result) { m_modalResult = result; }
    bool repeater() const { return m_repeater; }
    void setRepeater(bool on) { m_repeater = on; }
    bool showFocus() const { return m_showFocus; }
    void setShowFocus(bool on) { m_showFocus = on; }
    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool hover() const { return m_hover; }
    bool pressed() const { return m_pressed; }
    bool focused() const { return m_focused; }
    bool clickRunning() const { return m_clickRunning; }
    // Made at the first auto-repeat press; null before.
    QTimer *repeatTimer() const { return m_repeatTimer; }

    // Runs OnClick, then ends the owning dialog with ModalResult when that is not 0.
    void Click();

    // The form's handling of Escape and Enter: clicks the visible, enabled Cancel or Default button
    // among the form's buttons. True when a button took the key.
    static bool dialogKey(QWidget *form, int key);

signals:
    void OnClick();
    void OnEnter();
    void OnExit();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void repeatTick();
    void paintFace(QPainter &p, bool enabled);

    QString m_caption;
    bool m_cancel = false;
    QColor m_colour;
    bool m_default = false;
    TqkDrawStyle m_drawStyle = dsXPStyle;
    const ImageList *m_imageList = nullptr;
    int m_imageIndex = 0;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_modalResult = 0;
    bool m_repeater = false;
    bool m_showFocus = true;
    int m_spacing = 4;
    int m_tag = 0;
    int m_shortcutId = 0;

    bool m_hover = false;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_clickRunning = false;
    bool m_repeating = false; // this press started the repeat timer
    bool m_keyDown = false;   // pressed by Enter or Space
    QTimer *m_repeatTimer = nullptr;
};

// A string grid whose row moves are public.
class TqkStringGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    // The cells of row From go to position To; the rows between shift by one.
    // Throws std::out_of_range for a row outside the grid.
    void MoveRow(int from, int to);
    // Exchanges two rows; the rows between stay in place.
    void SwapRows(int a, int b);
};

// Fills Rect in Steps bands. Style 0: FromColour to ToColour top to bottom; 1: the reverse;
// 2 and 3: the same left to right. Rect is in painter pixels (the fill covers exactly Rect).
void GradientFill(QPainter &canvas, const QRect &rect, const QColor &fromColour, const QColor &toColour,
                  int style, int steps);

} // namespace norvik

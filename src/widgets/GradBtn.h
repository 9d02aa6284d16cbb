#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace norvik {

// A push button with a colour gradient face, a 3D or gradient ("fancy") frame, a shaded text and a
// focus mark. It paints everything itself into an off-screen image. "&" in the caption marks the
// accelerator letter (Alt + letter clicks); "&&" shows one "&". Enter clicks like Space.
class TGradBtn : public QAbstractButton {
    Q_OBJECT
public:
    enum TGradientStyle { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter, gsNone };
    enum TTextStyle { tsNormal, tsRaised, tsInset };
    enum TShadeType { stLight, stHeavy };
    enum TPreset { None, GoldCoast, LimeBox, Aluminum, SunRise, BrassedOff };
    enum TJustification { jLeft, jCenter, jRight };

    explicit TGradBtn(QWidget *parent = nullptr);

    QColor DisabledColor() const { return m_disabled; }
    void SetDisabledColor(const QColor &c) { setColour(m_disabled, c); }
    QColor BtnHiliteClr() const { return m_btnHilite; }
    void SetBtnHiliteClr(const QColor &c) { setColour(m_btnHilite, c); }
    QColor BtnShadowClr() const { return m_btnShadow; }
    void SetBtnShadowClr(const QColor &c) { setColour(m_btnShadow, c); }
    QColor TxtHiliteClr() const { return m_txtHilite; }
    void SetTxtHiliteClr(const QColor &c) { setColour(m_txtHilite, c); }
    QColor TxtShadowClr() const { return m_txtShadow; }
    void SetTxtShadowClr(const QColor &c) { setColour(m_txtShadow, c); }
    QColor BeginColor() const { return m_begin; }
    void SetBeginColor(const QColor &c) { setColour(m_begin, c); }
    QColor EndColor() const { return m_end; }
    void SetEndColor(const QColor &c) { setColour(m_end, c); }
    // The text colour.
    QColor FontColor() const { return m_fontColour; }
    void SetFontColor(const QColor &c) { setColour(m_fontColour, c); }

    // Frame width; taken only when at most width / 2 - 5 and height / 2 - 5 (integer halves).
    int BtnFrameSize() const { return m_frameSize; }
    void SetBtnFrameSize(int size);

    // Stored without repainting.
    bool SwapColors() const { return m_swap; }
    void SetSwapColors(bool on) { m_swap = on; }
    bool ShowFocus() const { return m_showFocus; }
    void SetShowFocus(bool on) { m_showFocus = on; }

    TGradientStyle GradientStyle() const { return m_style; }
    void SetGradientStyle(TGradientStyle s) { setValue(m_style, s); }
    TTextStyle TextStyle() const { return m_textStyle; }
    void SetTextStyle(TTextStyle s) { setValue(m_textStyle, s); }
    TShadeType TextShadeType() const { return m_shade; }
    void SetTextShadeType(TShadeType s) { setValue(m_shade, s); }
    bool FancyFrame() const { return m_fancy; }
    void SetFancyFrame(bool on) { setValue(m_fancy, on); }
    TJustification Justification() const { return m_just; }
    void SetJustification(TJustification j) { setValue(m_just, j); }
    // Kept only: presets are a designer's convenience and change nothing at run time.
    TPreset Presets() const { return m_preset; }
    void SetPresets(TPreset p) { m_preset = p; }

    // The caption without accelerator marks.
    QString DisplayText() const;
    // Copies the colours, font and styles of another gradient button.
    void Assign(const TGradBtn &other);

    QSize sizeHint() const override { return {75, 25}; }

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setColour(QColor &slot, const QColor &value);
    template <typename T> void setValue(T &slot, T value)
    {
        if (slot == value)
            return;
        slot = value;
        update();
    }
    void paintImage(QImage &image) const;
    void fillGradient(QPainter &p, const QRect &work, const QColor &from, const QColor &to) const;
    void drawText(QPainter &p, int offset) const;

    QColor m_disabled;
    QColor m_btnHilite;
    QColor m_btnShadow;
    QColor m_txtHilite;
    QColor m_txtShadow;
    QColor m_begin;
    QColor m_end;
    QColor m_fontColour;
    int m_frameSize = 1;
    bool m_swap = true;
    bool m_showFocus = true;
    TGradientStyle m_style = gsVertCenter;
    TTextStyle m_textStyle = tsRaised;
    TShadeType m_shade = stLight;
    bool m_fancy = false;
    TJustification m_just = jCenter;
    TPreset m_preset = None;
};

} // namespace norvik

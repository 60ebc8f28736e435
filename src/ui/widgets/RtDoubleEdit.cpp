/*
 * Holds one double and keeps the line edit's text in step with it. Every change passes through
 * Clamped, is shown through ShownText and is followed by ValueChanged. Typed text is read by
 * TryStrToFloatLenient, either at editingFinished through TakeTypedText or on every key through
 * TakeTypedValue.
 */
#include "ui/widgets/RtDoubleEdit.h"

#include "base/TextHelpers.h"

#include <algorithm>

TRtDoubleEdit::TRtDoubleEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Shows the default value 0 before any SetValue.
    setText(ShownText());
    connect(this, &QLineEdit::editingFinished, this, &TRtDoubleEdit::TakeTypedText);
}

void TRtDoubleEdit::SetValue(double newValue)
{
    value = Clamped(newValue);
    setText(ShownText());
    emit ValueChanged();
}

void TRtDoubleEdit::SetShownDigits(int significant)
{
    shownDigits = significant;
    setText(ShownText());
}

QString TRtDoubleEdit::ShownText() const
{
    return FloatToStr(shownDigits > 0 ? RoundSignificant(value, shownDigits) : value);
}

void TRtDoubleEdit::SetMinValue(double limit)
{
    minValue = limit;
}

void TRtDoubleEdit::SetMaxValue(double limit)
{
    maxValue = limit;
}

void TRtDoubleEdit::TakeTypedValue()
{
    double typed = 0;
    if (!TryStrToFloatLenient(text(), typed))
        return;
    // The text is rewritten through SetValue only when the limits move the number; otherwise it
    // stays exactly as typed, so partial input and the caret are left alone.
    if (Clamped(typed) != typed) {
        SetValue(typed);
        return;
    }
    value = typed;
    emit ValueChanged();
}

double TRtDoubleEdit::Clamped(double candidate) const
{
    // Equal limits, including both at the default 0, or a minimum above the maximum switch
    // clamping off.
    return minValue < maxValue ? std::clamp(candidate, minValue, maxValue) : candidate;
}

void TRtDoubleEdit::TakeTypedText()
{
    double typed = 0;
    if (TryStrToFloatLenient(text(), typed))
        SetValue(typed);
    else
        setText(ShownText()); // not a number: the edit keeps its value
}

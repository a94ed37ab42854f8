#pragma once

// The colour of a confirmation's button: blue, red (`true`, as the former flag: what cannot be
// undone) or orange (what can be undone but takes a row out of sight: archiving).
class TonConfirmation
{
public:
    enum Ton { Normal, Danger, Attention };

    constexpr TonConfirmation(bool danger = false) : m_ton(danger ? Danger : Normal) {}
    constexpr TonConfirmation(Ton ton) : m_ton(ton) {}

    constexpr Ton ton() const { return m_ton; }
    constexpr bool danger() const { return m_ton == Danger; }

private:
    Ton m_ton;
};

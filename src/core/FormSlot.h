#pragma once

#include <QPointer>

namespace mlw
{

// The one instance of a form: created (loaded) on first use, destroyed when unloaded
// or when it closes itself.
template <class Form> class FormSlot
{
public:
    Form& get()
    {
        if (!m_form)
            m_form = new Form;
        return *m_form;
    }
    void unload() { delete m_form.data(); }
    bool loaded() const { return !m_form.isNull(); }

private:
    QPointer<Form> m_form;
};

} // namespace mlw

#include "editor/PersonEditor.h"

namespace {
PersonEditorFactory &installedFactory()
{
    static PersonEditorFactory factory;
    return factory;
}
} // namespace

// The program's own editor window; defined with that window.
std::unique_ptr<PersonEditor> CreateEditorWindow();

std::unique_ptr<PersonEditor> CreatePersonEditor()
{
    if (installedFactory())
        return installedFactory()();
    return CreateEditorWindow();
}

void setPersonEditorFactory(PersonEditorFactory factory)
{
    installedFactory() = std::move(factory);
}

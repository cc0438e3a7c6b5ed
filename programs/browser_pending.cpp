// The program browser's operations, empty until the browser lands.
#include "core/morvax.h"

void Morvax::openFiles(bool prompt)
{
    (void)prompt;
}

void Morvax::loadInternalPrograms() {}

void Morvax::openFactoryPrograms() {}

void Morvax::updateBrowser() {}

#pragma once

// Makes the form descriptions, the icon and the forms' fonts available; call before creating a form (again is
// harmless).
void loadFormResources();

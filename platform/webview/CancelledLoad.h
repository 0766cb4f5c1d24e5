#pragma once
// The failures of a load that are no failure of the page: a newer load or a policy decision cut it short, or a
// plug-in took it over. WebKit shows no error page for them, and the program reports none.
typedef struct _GError GError;

bool isCancelledLoad(const GError* error);

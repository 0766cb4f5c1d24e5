#pragma once
// Why a page did not arrive, in plain words for the user.
#include <string>

typedef struct _GError GError;

// The cause of a failed load in one Japanese line; empty for a load that was only cancelled or replaced.
std::string loadFailureCause(const GError* error);
// Whether the load failed for want of the network: the site's name not found, the connection refused or
// unanswered, the site out of reach. Never for a certificate.
bool isNetworkAbsence(const GError* error);
// The cause when WebKit refuses to load uri at all (a port that browsers never connect to).
std::string loadBlockedCause(const std::string& uri);
// The cause when a site's address is of another scheme than http and https (uri names it).
std::string loadSchemeCause(const std::string& uri);
// The cause when a page sends the view on to uri, an address of another scheme than http and https.
std::string loadRedirectCause(const std::string& uri);
// Whether a failed load of uri may hide a certificate that the web engine refused: its network process reports such
// a handshake as only cancelled when the page's request meets the handshake of its own preconnection to the site.
bool mayHideARefusedCertificate(const GError* error, const std::string& uri);
// The cause when the site's certificate is not valid.
std::string loadCertificateCause();
// The cause when a site has not answered in time.
std::string loadTimeoutCause(int seconds);

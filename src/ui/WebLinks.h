#pragma once
// The web pages the shell opens in the user's browser. Each address is a configuration
// value (appconfig.xml, section "system", key "web", attributes "home", "help", "invite")
// with a default, so a deployment points them at its own site.
#include <string>

#include "platform/WinTypes.h"

std::string GetHomePageUrl();
std::string GetHelpPageUrl();
// The invitation page; "?from=<account>" is appended when the account name is not empty
// (the name percent-encoded). Empty when no invitation page is set.
std::string GetInviteLink(const std::string& accountName);

// What a link says when its page is not set: the link's text and where to set it.
std::string NoWebPageText(const std::string& linkName);
// Opens the page of the link named linkName in the user's browser. An empty address (the
// settings set none, as a local installation does) opens nothing: a message box owned by
// `owner` says so. True when the page was handed to the browser.
bool OpenWebPage(const std::string& url, const std::string& linkName, HWND owner = nullptr);

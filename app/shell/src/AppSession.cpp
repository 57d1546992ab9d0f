/*
 * Hands out the single CAppSession, built on first use.
 */
#include "shell/AppSession.h"

CAppSession& TheAppSession()
{
    static CAppSession session;
    return session;
}

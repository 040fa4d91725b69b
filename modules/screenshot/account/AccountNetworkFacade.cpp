/*
 * Keeps the API client for others to fetch and signals only after the stored session is removed.
 */
#include "AccountNetworkFacade.h"

#include "AccountStoredLogin.h"

AccountNetworkFacade::AccountNetworkFacade(ScreenNetApiInterface* api, QObject* parent)
    : QObject(parent), m_api(api)
{
}

void AccountNetworkFacade::clearAccountCache()
{
    AccountStoredLogin::clearAccountCache();
    emit accountCacheCleared();
}

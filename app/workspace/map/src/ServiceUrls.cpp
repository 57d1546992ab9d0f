#include "workspace/map/ServiceUrls.h"

#include "shell/HttpClient.h"

CStrW ServiceBase(const CStrW& baseUrl)
{
    CStrW base = baseUrl;
    base.Trim();
    if (base.IsEmpty() || base.View().back() != u'/')
        base.AppendText(u"/");
    return base;
}

CStrW StandQueryUrl(const CStrW& baseUrl, double x, double y)
{
    CStrW query;
    // An x of 651234.567 is written as x=651234.57.
    query.Format(u"x=%.2f&y=%.2f", x, y);
    return ServiceBase(baseUrl).AppendText(u"request/info_bycoord.php?").Append(query);
}

CStrW StandPageUrl(const CStrW& baseUrl, const CStrW& id)
{
    return ServiceBase(baseUrl)
        .AppendText(u"request/eraldis_info.php?id=")
        .Append(EncodeQueryValue(id));
}

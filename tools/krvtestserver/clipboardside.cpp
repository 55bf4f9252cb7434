#include "tools/krvtestserver/clipboardside.h"

#include "tools/krvtestserver/serverlog.h"

#include <QStringList>

#include "platform/rdp/compat/freerdpcompat.h"

namespace rdpcompat = krv::rdpcompat;

struct ClipboardSide::Callbacks {
    static ClipboardSide* of(CliprdrServerContext* context) {
        return static_cast<ClipboardSide*>(context->custom);
    }

    static UINT clientCapabilities(CliprdrServerContext*, const CLIPRDR_CAPABILITIES*) {
        return CHANNEL_RC_OK;
    }

    static UINT clientFormatList(CliprdrServerContext* context, const CLIPRDR_FORMAT_LIST* list) {
        ClipboardSide* side = of(context);
        QStringList ids;
        bool text = false;
        for (UINT32 i = 0; list->formats && i < list->numFormats; ++i) {
            ids << QString::number(list->formats[i].formatId);
            text = text || list->formats[i].formatId == CF_UNICODETEXT;
        }
        Say("clipboard-formats%s%s", ids.isEmpty() ? "" : " ",
            ids.join(QLatin1Char(' ')).toLatin1().constData());
        CLIPRDR_FORMAT_LIST_RESPONSE response = {};
        rdpcompat::ClipboardHeader(response).msgType = CB_FORMAT_LIST_RESPONSE;
        rdpcompat::ClipboardHeader(response).msgFlags = CB_RESPONSE_OK;
        UINT status = context->ServerFormatListResponse(context, &response);
        if (status == CHANNEL_RC_OK && side->options_.printClient && text) {
            CLIPRDR_FORMAT_DATA_REQUEST request = {};
            rdpcompat::ClipboardHeader(request).msgType = CB_FORMAT_DATA_REQUEST;
            rdpcompat::ClipboardHeader(request).dataLen = 4;
            request.requestedFormatId = CF_UNICODETEXT;
            status = context->ServerFormatDataRequest(context, &request);
        }
        if (status == CHANNEL_RC_OK && !side->initialised_) {
            side->initialised_ = true;
            status = side->offerNext();
        }
        return status;
    }

    static UINT clientFormatListResponse(CliprdrServerContext*,
                                         const CLIPRDR_FORMAT_LIST_RESPONSE*) {
        return CHANNEL_RC_OK;
    }

    static UINT clientFormatDataRequest(CliprdrServerContext* context,
                                        const CLIPRDR_FORMAT_DATA_REQUEST* request) {
        ClipboardSide* side = of(context);
        const auto& offers = side->options_.offers;
        CLIPRDR_FORMAT_DATA_RESPONSE response = {};
        rdpcompat::ClipboardHeader(response).msgType = CB_FORMAT_DATA_RESPONSE;
        if (!side->offering_ || side->next_ >= offers.size() ||
            offers[side->next_].first != request->requestedFormatId) {
            Say("clipboard-request %u refused", request->requestedFormatId);
            rdpcompat::ClipboardHeader(response).msgFlags = CB_RESPONSE_FAIL;
            return context->ServerFormatDataResponse(context, &response);
        }
        const QByteArray& data = offers[side->next_].second;
        rdpcompat::ClipboardHeader(response).msgFlags = CB_RESPONSE_OK;
        rdpcompat::ClipboardHeader(response).dataLen = static_cast<UINT32>(data.size());
        response.requestedFormatData = reinterpret_cast<const BYTE*>(data.constData());
        const UINT status = context->ServerFormatDataResponse(context, &response);
        Say("clipboard-sent %u %lld", request->requestedFormatId,
            static_cast<long long>(data.size()));
        side->offering_ = false;
        ++side->next_;
        return status == CHANNEL_RC_OK ? side->offerNext() : status;
    }

    static UINT clientFormatDataResponse(CliprdrServerContext*,
                                         const CLIPRDR_FORMAT_DATA_RESPONSE* r) {
        if (!(rdpcompat::ClipboardHeader(*r).msgFlags & CB_RESPONSE_OK)) {
            Say("clipboard-data fail");
            return CHANNEL_RC_OK;
        }
        const QByteArray data(reinterpret_cast<const char*>(r->requestedFormatData),
                              r->requestedFormatData
                                  ? static_cast<qsizetype>(rdpcompat::ClipboardHeader(*r).dataLen)
                                  : 0);
        Say("clipboard-data %s", data.toHex().constData());
        return CHANNEL_RC_OK;
    }
};

ClipboardSide::~ClipboardSide() {
    if (context_) {
        context_->Stop(context_);
        cliprdr_server_context_free(context_);
    }
}

bool ClipboardSide::Start(HANDLE vcm, rdpContext* session) {
    CliprdrServerContext* context = cliprdr_server_context_new(vcm);
    if (!context)
        return false;
    context->custom = this;
    context->rdpcontext = session;
    context->useLongFormatNames = TRUE;
    context->autoInitializationSequence = TRUE; // capabilities and monitor ready on Start
    context->ClientCapabilities = Callbacks::clientCapabilities;
    context->ClientFormatList = Callbacks::clientFormatList;
    context->ClientFormatListResponse = Callbacks::clientFormatListResponse;
    context->ClientFormatDataRequest = Callbacks::clientFormatDataRequest;
    context->ClientFormatDataResponse = Callbacks::clientFormatDataResponse;
    // Set before the thread starts: the client's first format list may come at once.
    context_ = context;
    if (context->Start(context) != CHANNEL_RC_OK) {
        cliprdr_server_context_free(context);
        context_ = nullptr;
        return false;
    }
    return true;
}

UINT ClipboardSide::offerNext() {
    if (next_ >= options_.offers.size())
        return CHANNEL_RC_OK;
    CLIPRDR_FORMAT format = {};
    format.formatId = options_.offers[next_].first;
    CLIPRDR_FORMAT_LIST list = {};
    rdpcompat::ClipboardHeader(list).msgType = CB_FORMAT_LIST;
    list.numFormats = 1;
    list.formats = &format;
    offering_ = true;
    return context_->ServerFormatList(context_, &list);
}

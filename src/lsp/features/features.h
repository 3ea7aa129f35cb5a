#pragma once
// Every editor feature, for the table of requests (`requests.def`).
#include "lsp/features/completion.h"
#include "lsp/features/hover.h"
#include "lsp/features/links.h"
#include "lsp/features/navigation.h"
#include "lsp/features/request.h"
#include "lsp/features/semantic_tokens.h"
#include "lsp/features/snapshot.h"
#include "lsp/features/symbols.h"

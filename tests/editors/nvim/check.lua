-- Headless Neovim against the built server: the user's set-up from
-- editors/nvim, one project, then a published diagnostic, a hover and a
-- definition. Exits 0 when all hold, 1 with the reasons otherwise.
local bin = assert(os.getenv('VESK_LSP_BIN'), 'VESK_LSP_BIN is not set')
local project = assert(os.getenv('VESK_NVIM_PROJECT'), 'VESK_NVIM_PROJECT is not set')
local runtime = assert(os.getenv('VESK_NVIM_RUNTIME'), 'VESK_NVIM_RUNTIME is not set')
local WAIT_MS = 30000 -- a hang guard for a slow (sanitizer) build, not a timing check

local failures = {}
-- `detail` (what was found) is printed only when the check fails.
local function check(ok, what, detail)
  io.stderr:write((ok and 'ok   ' or 'FAIL ') .. what .. ((not ok and detail) and (': ' .. detail) or '') .. '\n')
  if not ok then
    table.insert(failures, what)
  end
end

local function finish()
  for _, client in pairs(vim.lsp.get_active_clients()) do
    client.stop()
  end
  vim.wait(2000, function()
    return #vim.lsp.get_active_clients() == 0
  end, 50)
  if #failures > 0 then
    io.stderr:write(#failures .. ' check(s) failed\n')
    vim.cmd('cquit 1')
  else
    vim.cmd('qall!')
  end
end

local ok, err = pcall(function()
  vim.opt.runtimepath:prepend(runtime)
  vim.cmd('runtime! ftdetect/vesk.vim')
  vim.cmd('syntax on')

  -- A server path that does not exist: one clear message, no client.
  local notified = {}
  local notify = vim.notify
  vim.notify = function(message, level)
    table.insert(notified, { message = message, level = level })
  end
  require('vesk').setup({ cmd = { project .. '/missing/vesk-lsp' } })
  vim.cmd('edit ' .. vim.fn.fnameescape(project .. '/a.vesk'))
  vim.cmd('edit ' .. vim.fn.fnameescape(project .. '/c.vesk'))
  vim.notify = notify
  check(#notified == 1 and notified[1].level == vim.log.levels.ERROR
    and notified[1].message:find('missing/vesk-lsp', 1, true) ~= nil,
    'a missing server is reported once', vim.inspect(notified))
  check(#vim.lsp.get_active_clients() == 0, 'no client runs for a missing server')
  vim.cmd('silent %bwipeout!')

  require('vesk').setup({ cmd = { bin } })

  vim.cmd('edit ' .. vim.fn.fnameescape(project .. '/b.vesk'))
  local bufnr = vim.api.nvim_get_current_buf()
  check(vim.bo[bufnr].filetype == 'vesk', 'a .vesk file has the vesk filetype')
  check(vim.bo[bufnr].commentstring == '// %s', 'the filetype plugin sets the comment string')
  local function syntax_at(line, column)
    return vim.fn.synIDattr(vim.fn.synID(line, column, 1), 'name')
  end
  check(vim.b.current_syntax == 'vesk' and syntax_at(5, 1) == 'veskStorage' and syntax_at(3, 1) == 'veskInclude'
    and syntax_at(7, 10) == '', 'the syntax file colours keywords, not names', 'struct is ' .. syntax_at(5, 1))

  local attached = vim.wait(WAIT_MS, function()
    return #vim.lsp.buf_get_clients(bufnr) > 0 and vim.lsp.buf_get_clients(bufnr)[next(vim.lsp.buf_get_clients(bufnr))].initialized
  end, 50)
  check(attached, 'vesk-lsp starts and attaches to the buffer')
  if not attached then
    return
  end
  local client = vim.lsp.buf_get_clients(bufnr)[next(vim.lsp.buf_get_clients(bufnr))]
  check(client.config.root_dir == project, 'the project root is the directory with .veskignore')

  local wanted = 'could not resolve reference `Nope`'
  local found
  vim.wait(WAIT_MS, function()
    for _, d in ipairs(vim.diagnostic.get(bufnr)) do
      if d.message == wanted then
        found = d
        return true
      end
    end
    return false
  end, 50)
  check(found ~= nil, 'the server publishes "' .. wanted .. '"')
  if found then
    check(found.lnum == 6 and found.col == 9 and found.severity == vim.diagnostic.severity.ERROR,
      'the diagnostic is an error at line 7, column 10', string.format('line %d column %d', found.lnum + 1, found.col + 1))
  end

  -- On `Money` in "    total: Money;" (line 6, zero-based 5).
  local params = {
    textDocument = { uri = vim.uri_from_bufnr(bufnr) },
    position = { line = 5, character = 12 },
  }
  local hover = vim.lsp.buf_request_sync(bufnr, 'textDocument/hover', params, WAIT_MS)
  local hover_text = ''
  for _, response in pairs(hover or {}) do
    if response.result and response.result.contents then
      local contents = response.result.contents
      hover_text = hover_text .. (type(contents) == 'table' and (contents.value or vim.inspect(contents)) or contents)
    end
  end
  check(hover_text:find('struct Money', 1, true) ~= nil, 'hover on Money shows its declaration', hover_text)

  local definition = vim.lsp.buf_request_sync(bufnr, 'textDocument/definition', params, WAIT_MS)
  local target
  for _, response in pairs(definition or {}) do
    local result = response.result
    if result then
      target = result[1] or result
    end
  end
  local uri = target and (target.uri or target.targetUri)
  local range = target and (target.range or target.targetSelectionRange)
  check(uri ~= nil and vim.uri_to_fname(uri) == project .. '/a.vesk' and range.start.line == 2,
    'definition of Money is in a.vesk, line 3', vim.inspect(target))
end)
if not ok then
  check(false, 'the test script ran: ' .. tostring(err))
end
finish()

-- Starts vesk-lsp for Vesk buffers, one server per project root, on Neovim
-- 0.7 and later: `vim.lsp.start` where it exists (0.8+), else
-- `vim.lsp.start_client` and `vim.lsp.buf_attach_client`.
--
--   require('vesk').setup({ cmd = { '/path/to/vesk-lsp' } })
local M = {}

local defaults = {
  name = 'vesk-lsp',
  cmd = { 'vesk-lsp' },
  -- The nearest directory holding one of these is the project root; without
  -- one, the file's own directory.
  root_markers = { '.veskignore', '.git' },
  on_attach = nil,
  capabilities = nil,
}

local options = vim.deepcopy(defaults)
local clients_by_root = {} -- for Neovim 0.7, which has no vim.lsp.start
local reported_missing = false

local function find_root(file, markers)
  local dir = vim.fn.fnamemodify(file, ':p:h')
  while true do
    for _, marker in ipairs(markers) do
      if vim.loop.fs_stat(dir .. '/' .. marker) then
        return dir
      end
    end
    local parent = vim.fn.fnamemodify(dir, ':h')
    if parent == dir then
      return nil
    end
    dir = parent
  end
end

-- A server that cannot be run is reported once, not on every buffer.
local function server_is_runnable()
  if vim.fn.executable(options.cmd[1]) == 1 then
    return true
  end
  if not reported_missing then
    reported_missing = true
    vim.notify(
      string.format(
        "vesk: the language server '%s' was not found or is not executable; "
          .. "install it (make install) or pass cmd = { '/path/to/vesk-lsp' } to require('vesk').setup()",
        options.cmd[1]
      ),
      vim.log.levels.ERROR
    )
  end
  return false
end

local function client_config(root)
  return {
    name = options.name,
    cmd = options.cmd,
    root_dir = root,
    workspace_folders = { { uri = vim.uri_from_fname(root), name = root } },
    on_attach = options.on_attach,
    capabilities = options.capabilities,
  }
end

function M.attach(bufnr)
  bufnr = (bufnr == nil or bufnr == 0) and vim.api.nvim_get_current_buf() or bufnr
  local file = vim.api.nvim_buf_get_name(bufnr)
  if file == '' or not server_is_runnable() then
    return nil
  end
  local root = find_root(file, options.root_markers) or vim.fn.fnamemodify(file, ':p:h')
  if vim.lsp.start then
    return vim.lsp.start(client_config(root), { bufnr = bufnr })
  end
  local id = clients_by_root[root]
  local client = id and vim.lsp.get_client_by_id(id)
  if not client or client.is_stopped() then
    id = vim.lsp.start_client(client_config(root))
    clients_by_root[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(bufnr, id)
  end
  return id
end

function M.setup(user)
  options = vim.tbl_deep_extend('force', vim.deepcopy(defaults), user or {})
  if type(options.cmd) == 'string' then
    options.cmd = { options.cmd }
  end
  if vim.filetype and vim.filetype.add then
    vim.filetype.add({ extension = { vesk = 'vesk' } })
  end
  local group = vim.api.nvim_create_augroup('vesk_lsp', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'vesk',
    callback = function(args)
      M.attach(args.buf)
    end,
  })
  -- Buffers that were opened before setup ran.
  for _, bufnr in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_is_loaded(bufnr) and vim.bo[bufnr].filetype == 'vesk' then
      M.attach(bufnr)
    end
  end
end

return M

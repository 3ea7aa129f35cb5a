" Vesk syntax for Neovim before semantic tokens (0.9), and for Vim: the
" lexer's keywords, literals and comments. The keyword lists are checked
" against the lexer's by editors/vscode/test/grammar.test.mjs.
if exists('b:current_syntax')
  finish
endif

syn iskeyword @,48-57,_,192-255

syn keyword veskType bit float32 float64 string Optional
syn match veskType "\<u\=int[1-9][0-9]*\>"
syn keyword veskBoolean true false
syn keyword veskConstant none
syn keyword veskInclude import as
syn keyword veskStorage annotation component connection const contract enum function let message module newtype protocol struct system transform type var variant
syn keyword veskModifier abstract extends extensible global local
syn keyword veskConditional if then else match
syn keyword veskRepeat loop for
syn keyword veskKeyword branch break choice do end in listen parallel tail try with
syn keyword veskKeyword any exch from into on recv send set to
syn keyword veskKeyword assert assuming given giving invariant where
syn keyword veskBuiltin filter flatmap fold map scan some value_cast zip

syn match veskAnnotation "@[A-Za-z_][A-Za-z0-9_]*"
syn match veskContextParam "?[A-Za-z_][A-Za-z0-9_]*"

syn match veskNumber "\<\%(0\|[1-9]\%(_*[0-9]\)*\)\.[0-9]\+\%([eE][1-9][0-9]*\)\="
syn match veskNumber "\<\%(0x[0-9a-fA-F]\+\|0b[01]\+\|0\|[1-9]\%(_*[0-9]\)*\%([eE][1-9][0-9]*\)\=\)"

syn match veskEscape contained "\\."
syn region veskString start=+"+ skip=+\\.+ end=+"+ end=+\ze\\$+ contains=veskEscape

syn keyword veskTodo contained TODO FIXME XXX NOTE
syn match veskLineComment "//.*$" contains=veskTodo,@Spell
syn region veskBlockComment start="/\*" end="\*/" contains=veskTodo,@Spell

hi def link veskType Type
hi def link veskBoolean Boolean
hi def link veskConstant Constant
hi def link veskInclude Include
hi def link veskStorage StorageClass
hi def link veskModifier StorageClass
hi def link veskConditional Conditional
hi def link veskRepeat Repeat
hi def link veskKeyword Keyword
hi def link veskBuiltin Function
hi def link veskAnnotation PreProc
hi def link veskContextParam Identifier
hi def link veskNumber Number
hi def link veskEscape SpecialChar
hi def link veskString String
hi def link veskTodo Todo
hi def link veskLineComment Comment
hi def link veskBlockComment Comment

let b:current_syntax = 'vesk'

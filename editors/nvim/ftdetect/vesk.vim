" .vesk files are Vesk sources.
autocmd BufRead,BufNewFile *.vesk setfiletype vesk

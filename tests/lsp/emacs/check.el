;;; check.el --- Emacs (batch) with eglot as an editor uses kelvara-lsp:
;;; symbols (imenu), a definition (xref) and warnings (flymake) of a script.
;;; Paths come in the environment; the failures are written to
;;; KELVARA_FAILURES and the exit code tells the result.
(require 'package)
;; Debian's ELPA packages (elpa-eglot on Emacs 28); Emacs 29 has eglot built in.
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'imenu)
(require 'xref)
(require 'flymake)

(define-derived-mode mirc-mode prog-mode "mIRC")
(defvar kelvara-failures nil)
(defun kelvara-check (ok what) (unless ok (push what kelvara-failures)))
(defun kelvara-wait (pred seconds)
  "Reads the server's messages until PRED holds or SECONDS have passed."
  (let ((end (+ (float-time) seconds)))
    (while (and (not (funcall pred)) (< (float-time) end))
      (accept-process-output nil 0.05))
    (funcall pred)))
;; Batch Emacs runs no idle timers, on which eglot sends changes and
;; flymake starts its checks: both are done here by hand.
(defun kelvara-sync ()
  (eglot--signal-textDocument/didChange)
  (flymake-start))

(let ((workspace (file-name-as-directory (getenv "KELVARA_WORKSPACE"))))
  (find-file (concat workspace "main.mrc"))
  (mirc-mode)
  (eglot '(mirc-mode) (cons 'transient workspace) 'eglot-lsp-server (list (getenv "KELVARA_LSP")) "mirc")
  (kelvara-check (kelvara-wait #'eglot-current-server 10) "the server was started")

  ;; Symbols: imenu groups them by kind; the menu item sits under its menu,
  ;; the event under its group.
  (let ((index (imenu--make-index-alist t)))
    (kelvara-check (assoc "greet" (cdr (assoc "Function" index))) "the alias greet is in the index")
    (kelvara-check (assoc "Greet" (cdr (assoc "menu channel,nicklist" (cdr (assoc "Method" index)))))
                   "the menu item Greet is under its menu")
    (kelvara-check (assoc "on 1:TEXT" (cdr (assoc "#away" (cdr (assoc "Event" index)))))
                   "the event is under its group"))

  ;; Definition: "GREET" on line 24 leads to the alias on line 3.
  (goto-char (point-min))
  (forward-line 23)
  (move-to-column 39)
  (let* ((backend (xref-find-backend))
         (defs (xref-backend-definitions backend (xref-backend-identifier-at-point backend)))
         (where (and defs (xref-item-location (car defs)))))
    (kelvara-check (and where (= (xref-file-location-line where) 3) (= (xref-file-location-column where) 9))
                   "GREET leads to alias greet"))

  ;; Warnings: a brace left open, then closed.
  (goto-char (point-max))
  (insert "alias open {\n")
  (kelvara-check (kelvara-wait (lambda () (kelvara-sync) (flymake-diagnostics)) 10) "a warning for the open brace")
  (let ((d (car (flymake-diagnostics))))
    (kelvara-check (and d (memq (flymake-diagnostic-type d) (quote (:warning eglot-warning)))
                        (string-match-p "still open" (flymake-diagnostic-text d)))
                   "the warning is the open brace's"))
  (insert "}\n")
  (kelvara-check (kelvara-wait (lambda () (kelvara-sync) (null (flymake-diagnostics))) 10)
                 "the warning goes once the brace is closed")
  (eglot-shutdown (eglot-current-server)))

(when kelvara-failures
  (with-temp-file (getenv "KELVARA_FAILURES")
    (insert (mapconcat #'identity (nreverse kelvara-failures) "\n") "\n"))
  (kill-emacs 1))
(kill-emacs 0)

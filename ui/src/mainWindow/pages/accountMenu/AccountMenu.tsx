// The account menu at the foot of the sidebar: who is signed in, the organisation context in
// use and the switch between contexts, contact and sign-out.
import { useEffect, useRef, useState } from "react";

import { webPages } from "../../../config/webOrigin";
import { useTranslation } from "../../../i18n/useTranslation";
import { invoke } from "../../../native/bridge";
import { BuildingIcon, CheckIcon, ChevronIcon, PersonIcon } from "../common/icons";
import { SUPPORT_EMAIL } from "./supportContact";
import "./accountMenu.css";

export interface MenuContext {
  key: string;
  name: string;
  mode: string;
  role: string;
}

export interface AccountMenuProps {
  // "" when unknown.
  email: string;
  onSignOut: () => void;
  // Given only while the active context is a team context.
  organizationName?: string | null;
  roleLabel?: string | null;
  contexts?: MenuContext[];
  activeKey?: string | null;
  onSelectContext?: (key: string) => void;
  // The second line of a context entry.
  contextMeta?: (context: MenuContext) => string;
  contactUrl?: () => string;
  supportEmail?: string;
}

export function AccountMenu({
  email,
  onSignOut,
  organizationName = null,
  roleLabel = null,
  contexts = [],
  activeKey = null,
  onSelectContext,
  contextMeta,
  contactUrl = () => webPages.contact(),
  supportEmail = SUPPORT_EMAIL,
}: AccountMenuProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [contactFailed, setContactFailed] = useState(false);
  const container = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);

  function close() {
    setOpen(false);
    setContactFailed(false);
  }

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: MouseEvent) => {
      const box = container.current;
      if (!box || box.contains(event.target as Node)) return;
      const focusWasInside = box.contains(document.activeElement);
      close();
      if (focusWasInside) trigger.current?.focus();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      close();
      trigger.current?.focus();
    };
    document.addEventListener("mousedown", onPointer);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onPointer);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const initial = (email.trim() || t("common:productName")).charAt(0).toUpperCase();
  // A name that looks like an e-mail address is no organisation name.
  const organization = organizationName && !organizationName.includes("@") ? organizationName : null;
  const organizationLine = [organization, roleLabel].filter(Boolean).join(" · ");
  const switcher = contexts.length > 1 && onSelectContext !== undefined;

  async function contact() {
    setContactFailed(false);
    try {
      await invoke("open_external_url", { url: contactUrl() });
    } catch (error) {
      console.warn("account-menu: failed to open the contact page", error);
      setContactFailed(true);
    }
  }

  return (
    <div ref={container} className="am-root">
      {open && (
        <div className="am-popover" role="menu" aria-label={t("desktop:sidebar.accountMenuLabel")}>
          {organization && !switcher && (
            <>
              <div className="am-org">
                <BuildingIcon />
                <div className="am-entry-text">
                  <div className="am-entry-name">{organization}</div>
                  {roleLabel && <div className="am-entry-meta">{roleLabel}</div>}
                </div>
                <CheckIcon />
              </div>
              <div className="am-separator" role="separator" />
            </>
          )}
          {switcher && (
            <>
              <div role="group" aria-label={t("desktop:sidebar.switchWorkspace")}>
                <div className="am-group-heading">{t("desktop:sidebar.switchWorkspace")}</div>
                {contexts.map((context) => {
                  const active = context.key === activeKey;
                  return (
                    <button
                      key={context.key}
                      type="button"
                      role="menuitemradio"
                      aria-checked={active}
                      className="am-item am-context"
                      onClick={() => {
                        if (!active) onSelectContext(context.key);
                        close();
                      }}
                    >
                      {context.mode === "personal" ? <PersonIcon /> : <BuildingIcon />}
                      <span className="am-entry-text">
                        <span className="am-entry-name">{context.name}</span>
                        {contextMeta && <span className="am-entry-meta">{contextMeta(context)}</span>}
                      </span>
                      {active && <CheckIcon />}
                    </button>
                  );
                })}
              </div>
              <div className="am-separator" role="separator" />
            </>
          )}
          <button type="button" role="menuitem" className="am-item" onClick={() => void contact()}>
            {t("desktop:sidebar.contactSupport")}
          </button>
          {contactFailed && (
            <p className="am-fallback" role="alert">
              {t("desktop:sidebar.contactFallback", { email: supportEmail })}
            </p>
          )}
          <div className="am-separator" role="separator" />
          <button type="button" role="menuitem" className="am-item am-danger" onClick={onSignOut}>
            {t("desktop:auth.signOutButton")}
          </button>
        </div>
      )}
      <button
        ref={trigger}
        type="button"
        className="am-trigger"
        aria-label={t("desktop:sidebar.accountMenuLabel")}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <span className="am-avatar" aria-hidden="true">
          {initial}
        </span>
        <span className="am-who">
          <span className="am-email" title={organization ? email : undefined}>
            {email}
          </span>
          {organization && <span className="am-org-line">{organizationLine}</span>}
        </span>
        <ChevronIcon />
      </button>
    </div>
  );
}

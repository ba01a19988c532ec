import { Component, type ErrorInfo, type ReactNode } from "react";

import { useTranslation } from "../../i18n/useTranslation";
import { Button, PageHeader } from "../../kit";

interface PageBoundaryProps {
  // The page's title, shown above the error.
  titleKey: string;
  children: ReactNode;
}

interface PageBoundaryState {
  failed: boolean;
}

// A page that fails while it renders shows its error in its own place: the sidebar, the other
// pages and the dictation, which live in the frame around it, go on. "Retry" renders the page
// afresh; so does leaving it, since each page is mounted anew when it is opened.
export class PageBoundary extends Component<PageBoundaryProps, PageBoundaryState> {
  state: PageBoundaryState = { failed: false };

  static getDerivedStateFromError(): PageBoundaryState {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`main window: the page "${this.props.titleKey}" failed`, error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return <PageFailed titleKey={this.props.titleKey} onRetry={() => this.setState({ failed: false })} />;
  }
}

function PageFailed({ titleKey, onRetry }: { titleKey: string; onRetry: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="fr-page">
      <PageHeader title={t(titleKey)} />
      <div className="fr-page-failed" role="alert">
        <span className="fr-alert-mark" aria-hidden="true">
          !
        </span>
        <span>{t("desktop:frame.pageFailed")}</span>
      </div>
      <Button kind="secondary" size="sm" onClick={onRetry}>
        {t("common:retry")}
      </Button>
    </div>
  );
}
